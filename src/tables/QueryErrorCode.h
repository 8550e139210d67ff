// Why a query has no table. The server's codes travel in its message answers; the negative ones are the
// client's own, for failures no server answer tells of.
#pragma once

#include <cstdint>

namespace tables {

enum QueryErrorCode : int32_t {
    kQueryErrorNone = 0,
    kQueryErrorSyntax = 1,        // the statement does not parse
    kQueryErrorUnknownTable = 2,  // it names a table the server does not have
    kQueryErrorUnknownField = 3,  // it names a field its table does not have
    kQueryErrorRefused = 4,       // not the user's to read, or beyond the server's limits
    kQueryErrorCannotRun = 5,     // the server cannot run it as written
    kQueryErrorNoAnswer = 6,      // nothing on the server answers the statement
    kQueryErrorTimeout = -1,      // no answer within the query engine's time-out
    kQueryErrorNoLink = -2,       // the link to the data server could not be opened for it
};

}  // namespace tables
