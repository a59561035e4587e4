#include "TextBox.h"

#include "Lang.h"
#include "RichTextItem.h"
#include "ShapeDataModel.h"
#include "TextBoxHtml.h"
#include "vo/graphics/TextBoxVO.h"

TextBox::TextBox(QQuickItem *parent)
    : Shape(parent)
{
    m_textElement = new RichTextItem(this);
    m_text = defaultText();
    m_textElement->setText(m_text, textboxhtml::toRichText);
    auto *geometry = new ShapeDataModel(this, this);
    geometry->setWidth(200);
    geometry->setHeight(70);
    setModel(geometry);
}

QString TextBox::defaultText()
{
    return QStringLiteral("<p>") + Lang::getConstant(QStringLiteral("pres_t__shape_texbtox_text"))
        + QStringLiteral("</p>");
}

QString TextBox::text() const { return m_text.isEmpty() ? defaultText() : m_text; }

void TextBox::setText(const QString &html)
{
    if (html == m_text && !html.isNull())
        return;
    m_text = html;
    m_textElement->setText(m_text, textboxhtml::toRichText);
    emit textChanged();
}

void TextBox::zoomChanged() { m_textElement->refresh(); }

qint64 TextBox::pictureArea() const { return m_textElement->pictureArea(); }

void TextBox::setParked(bool parked) { m_textElement->setParked(parked); }

void TextBox::redraw()
{
    if (m_textElement)
        m_textElement->setSize(QSizeF(model()->width(), model()->height()));
}

ShapeVOPtr TextBox::GetShapeData() const
{
    auto record = TextBoxVOPtr::create();
    writeCommonFields(*record, kShapeClassName);
    record->text = text();
    return record;
}

void TextBox::SetShapeData(const ShapeVOPtr &shape)
{
    const TextBoxVOPtr record = qSharedPointerObjectCast<TextBoxVO>(shape);
    if (!record)
        return;
    applyCommonFields(*record);
    setText(record->text);
}
