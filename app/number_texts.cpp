/*
 * Formats integers as display text: a two-digit hex byte and a comma-separated list.
 */
#include "app/number_texts.h"

#include <QStringList>

namespace velquor::app {

QString hex2(int value) {
    // Only the low byte counts: 5 gives "05", 0x1A5 gives "A5".
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString join_ids(const std::vector<int>& ids) {
    QStringList texts;
    for (int id : ids) {
        texts << QString::number(id);
    }
    return texts.join(QStringLiteral(", "));
}

}  // namespace velquor::app
