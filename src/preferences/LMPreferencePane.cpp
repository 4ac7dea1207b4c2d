/*
 * Ties check boxes to stored settings in both directions: bindCheckBox() shows the stored value
 * and writes clicks back, and refresh() reloads the bound boxes.
 */
#include "preferences/LMPreferencePane.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "helpers/LMExtensions.h"
#include "core/BRPreferences.h"

LMPreferencePane::LMPreferencePane(QWidget *parent) : QWidget(parent) {}

bool LMPreferencePane::settingBool(const QString &key)
{
    // QVariant::toBool() takes a text such as "no" for true, so texts go through boolValue()
    // instead.
    const QVariant value = BRPreferences::preferences()->keyValue(key);
    return value.typeId() == QMetaType::QString ? extensions::boolValue(value.toString()) : value.toBool();
}

void LMPreferencePane::bindCheckBox(QCheckBox *box, const QString &key)
{
    box->setChecked(settingBool(key));
    // Uses clicked, which setChecked() does not emit, so refresh() never writes back what it has
    // just read.
    connect(box, &QCheckBox::clicked, this, [key](bool on) { BRPreferences::preferences()->setValue(on, key); });
    m_boundBoxes.append({box, key});
}

void LMPreferencePane::refresh()
{
    for (const auto &[box, key] : std::as_const(m_boundBoxes))
        if (box)
            box->setChecked(settingBool(key));
}

QLabel *LMPreferencePane::note(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

void LMPreferencePane::layOutRow(std::initializer_list<QWidget *> controls)
{
    auto *row = new QHBoxLayout;
    for (QWidget *control : controls)
        row->addWidget(control);
    row->addStretch();
    // This becomes the pane's own layout, and a widget holds only one, so call this once per pane.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
}
