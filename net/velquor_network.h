#pragma once
// The network pieces that know nothing of the window or the serial link: the NetworkError
// category (declared with the other categories in common/errors.h), DeviceStatus, the relay client
// interface and the text-protocol client.

#include "common/errors.h"
#include "net/device_status.h"
#include "net/relay_client.h"
#include "net/scoped_connection.h"
#include "net/text_client.h"
