#pragma once
// Readable names for the cases of parameterised tests. gtest would otherwise name a case by its
// position, and CTest would add a dump of its bytes; a name that says what the case is stays the
// same from build to build, and `ctest -R` and `--gtest_filter` find it.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace velquor::test {

// "<index>_<text>" made a name gtest accepts: letters and digits kept, every run of other bytes one
// '_', at most 48 characters; a text without letters or digits is "empty" or "symbols". The index
// keeps names distinct where two texts differ only in bytes a name cannot hold ("PING\n" and
// "PING\r").
inline std::string case_name(std::size_t index, std::string_view text) {
    std::string name = std::to_string(index);
    bool gap = true;
    for (const char c : text) {
        if (name.size() >= 48) {
            break;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            if (gap) {
                name += '_';
            }
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    if (name.size() == std::to_string(index).size()) {
        name += text.empty() ? "_empty" : "_symbols";
    }
    return name;
}

// Names each case by its `name` member.
struct NamedCase {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// Names each case by case_name() of the text `describe` gives of it.
template <class Describe>
auto described_by(Describe describe) {
    return [describe](const auto& info) { return case_name(info.index, describe(info.param)); };
}

}  // namespace velquor::test
