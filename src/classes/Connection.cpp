#include "classes/Connection.h"

#include "vo/Registry.h"

Connection::Connection(QObject *parent)
    : rtmp::RtmpConnection(parent)
{
    setObjectEncoding(3);
    setClassRegistry(&vo::Registry::instance());
}
