#include "adapters/StateLog.h"

#include "log/LogState.h"
#include "model/DataLocator.h"

StateLog::StateLog(DataLocator *model, QObject *parent)
    : QObject(parent)
{
    if (!model)
        model = DataLocator::getInstance();
    connect(model, &DataLocator::currentStateChanged, this,
            [model] { qCInfo(zvStateLog).noquote() << "state" << model->currentState(); });
    connect(model, &DataLocator::statusTextChanged, this,
            [model] { qCInfo(zvStateLog).noquote() << "status" << model->statusText(); });
}

StateLog *StateLog::install()
{
    static StateLog *log = new StateLog(DataLocator::getInstance(), DataLocator::getInstance());
    return log;
}
