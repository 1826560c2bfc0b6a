// The library's log lines: "<file> <function>(<line>)::[CV]::<message>", through the
// host's AI_Log_Print. The tag is whatever `kLogTag` names in the calling scope: a class
// constant (static constexpr const char* kLogTag = "OdxCommonProxy";) or a file-local one.
#ifndef ONDRIX_COMMON_ODX_LOG_H
#define ONDRIX_COMMON_ODX_LOG_H

#include "ai_log.h"

#ifdef __FILE_NAME__
#define ODX_SOURCE_FILE __FILE_NAME__
#else
#define ODX_SOURCE_FILE __FILE__
#endif

#define ODX_LOG_LEVEL_DEBUG 0
#define ODX_LOG_LEVEL_INFO 1
#define ODX_LOG_LEVEL_WARN 2
#define ODX_LOG_LEVEL_ERROR 3

#define ODX_LOG_WITH_TAG(level, tag, fmt, ...) \
    AI_Log_Print((level), (tag), "%s %s(%d)::" "[CV]::" fmt, ODX_SOURCE_FILE, __FUNCTION__, __LINE__, ##__VA_ARGS__)

#define ODX_LOGD(fmt, ...) ODX_LOG_WITH_TAG(ODX_LOG_LEVEL_DEBUG, kLogTag, fmt, ##__VA_ARGS__)
#define ODX_LOGI(fmt, ...) ODX_LOG_WITH_TAG(ODX_LOG_LEVEL_INFO, kLogTag, fmt, ##__VA_ARGS__)
#define ODX_LOGW(fmt, ...) ODX_LOG_WITH_TAG(ODX_LOG_LEVEL_WARN, kLogTag, fmt, ##__VA_ARGS__)
#define ODX_LOGE(fmt, ...) ODX_LOG_WITH_TAG(ODX_LOG_LEVEL_ERROR, kLogTag, fmt, ##__VA_ARGS__)

// Failures of the bounds-checked memory functions are logged under the tag "CV".
#define ODX_LOGE_CV(fmt, ...) ODX_LOG_WITH_TAG(ODX_LOG_LEVEL_ERROR, "CV", fmt, ##__VA_ARGS__)

#endif
