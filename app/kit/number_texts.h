#pragma once
// Numbers as the window writes them in its texts.

#include <QString>
#include <vector>

namespace velquor::app {

// Two upper-case hexadecimal digits, zero-padded: 5 gives "05".
QString hex2(int value);

// Slave IDs in decimal joined by a comma and a blank: "3, 7".
QString join_ids(const std::vector<int>& ids);

}  // namespace velquor::app
