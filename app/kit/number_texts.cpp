/*
 * Hands the numbers to the velquor functions of the same names and returns their text as QString.
 */
#include "app/kit/number_texts.h"

#include "common/hex_number.h"
#include "procedures/log_texts.h"

namespace velquor::app {

QString hex2(int value) {
    // The velquor:: qualifier is needed: a bare hex2 here would name this very function.
    return QString::fromStdString(velquor::hex2(value));
}

QString join_ids(const std::vector<int>& ids) {
    return QString::fromStdString(velquor::join_ids(ids));
}

}  // namespace velquor::app
