#pragma once
// The text of a PDF read back with poppler's pdftotext.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace orvane::client::desk {

// The text without blanks (the layout spaces its words as it likes); `layout` keeps the
// printed columns of a line together.
inline QString PdfText(const QString& path, bool layout = false) {
    QStringList args;
    if (layout) args << QStringLiteral("-layout");
    args << path << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QLatin1Char(' '));
}

}  // namespace orvane::client::desk
