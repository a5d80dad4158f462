#pragma once
// A printed PDF read back with the poppler tools: the text of its pages and their sizes.

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

// A tool's standard output; empty when it did not finish within a generous bound.
QString ToolOutput(const char* program, const QStringList& args);

// The text of each page, in reading order, laid out as printed (pdftotext -layout); empty when
// the file cannot be read.
QStringList PdfPages(const QString& pdf);
// The size of each page in points, as pdfinfo gives it.
QList<QSizeF> PdfPageSizes(const QString& pdf);
