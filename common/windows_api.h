#pragma once
// <windows.h> without its old Winsock part: the unity build puts several sources in one unit, and
// one that includes <winsock2.h> after this must still build.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
