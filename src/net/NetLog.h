/*
 * Formats printf-style lines and hands them to logger 0 of the log manager with the source file
 * and line of the call. The level macros differ only in the level they pass to HXNET_LOG.
 */
#pragma once
// Log sites of the platform: ask first, format only when the line would be taken.

#include <cstdio>

#include "net/ILog4zManager.h"

// The format arguments are evaluated only for a line that is taken, so they must have no side
// effects the program relies on. snprintf cuts text that exceeds the buffer. The do/while makes
// the macro a single statement, usable in an if/else without braces.
#define HXNET_LOG(level, fmt, ...)                                                  \
    do {                                                                            \
        auto& hxLogMgr_ = ::halvex::log4z::ILog4zManager::getInstance();            \
        if (hxLogMgr_.prePushLog(0, (level))) {                                     \
            char hxLogBuf_[::halvex::log4z::LOG4Z_LOG_BUF_SIZE];                    \
            snprintf(hxLogBuf_, sizeof(hxLogBuf_), fmt __VA_OPT__(, ) __VA_ARGS__); \
            hxLogMgr_.pushLog(0, (level), hxLogBuf_, __FILE__, __LINE__);           \
        }                                                                           \
    } while (0)

#define HXNET_LOG_TRACE(fmt, ...) HXNET_LOG(::halvex::log4z::LOG_LEVEL_TRACE, fmt __VA_OPT__(, ) __VA_ARGS__)
#define HXNET_LOG_DEBUG(fmt, ...) HXNET_LOG(::halvex::log4z::LOG_LEVEL_DEBUG, fmt __VA_OPT__(, ) __VA_ARGS__)
#define HXNET_LOG_INFO(fmt, ...) HXNET_LOG(::halvex::log4z::LOG_LEVEL_INFO, fmt __VA_OPT__(, ) __VA_ARGS__)
#define HXNET_LOG_WARN(fmt, ...) HXNET_LOG(::halvex::log4z::LOG_LEVEL_WARN, fmt __VA_OPT__(, ) __VA_ARGS__)
#define HXNET_LOG_ERROR(fmt, ...) HXNET_LOG(::halvex::log4z::LOG_LEVEL_ERROR, fmt __VA_OPT__(, ) __VA_ARGS__)
#define HXNET_LOG_FATAL(fmt, ...) HXNET_LOG(::halvex::log4z::LOG_LEVEL_FATAL, fmt __VA_OPT__(, ) __VA_ARGS__)
