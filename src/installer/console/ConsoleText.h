#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Text laid out for a terminal, used by the console programs only.

// Rows of cells as aligned text columns, the first row the heading; two blanks between columns.
// With `columns` above 0 a table wider than that first cuts the cells of `shrinkable` columns,
// then, when it still does not fit, gives each row a block of lines of its own.
QByteArray TextTable(const QList<QStringList>& rows, int columns = 0,
                     const QList<int>& shrinkable = {});
