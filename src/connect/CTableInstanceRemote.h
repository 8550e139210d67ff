// The upload engine lives with the table codecs; the platform client uses its table name, its note of
// the write connection and its serialised upload.
#pragma once

#include "tables/CTableInstanceRemote.h"
