#pragma once

#include <QDebug>
#include <QString>

// Writes one line to the console, as the capture sheet's diagnostics do
// (outside the levelled log).
inline void consoleLog(const QString &line)
{
    qWarning().noquote() << line;
}
