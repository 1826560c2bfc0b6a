/**
 * @file ai_host.h
 * @brief Everything a host program or node library needs from the host platform.
 */
#ifndef AI_HOST_AI_HOST_H
#define AI_HOST_AI_HOST_H

#include "ai_client.h"
#include "ai_config.h"
#include "ai_context.h"
#include "ai_log.h"
#include "ai_log_capture.h"
#include "ai_nn_node.h"
#include "ai_parameter.h"
#include "ai_securec.h"
#include "ai_tensor.h"

#endif
