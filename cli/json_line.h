#pragma once
// One JSON object on one line, its keys in the order they are added ("event" first reads best):
// the program's one JSON writer (common/json_object.h), written with str().

#include "common/json_object.h"

namespace velquor::cli {

using JsonLine = JsonObject;

}  // namespace velquor::cli
