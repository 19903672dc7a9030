/*
 * Pads shorter decimal texts with leading zeros: ZeroPad(7, 3) gives "007".
 */
#include "NumberText.h"

QString ZeroPad(int value, int width) {
    QString text = QString::number(value);
    if (text.size() < width) text.prepend(QString(width - text.size(), u'0'));
    return text;
}
