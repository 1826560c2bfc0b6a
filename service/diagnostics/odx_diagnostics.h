/**
 * @file odx_diagnostics.h
 * @brief Ondrix diagnostics: an optional observer through which libondrix.so explains, as
 * data, what it decided while rating a capture.
 *
 * A host that never registers an observer sees no change at all: the library's results,
 * its timing and its log lines are the same with and without one. A host that registers one
 * receives, while a capture is rated:
 *
 *   - the rating path the library took and the reason it took it,
 *   - the three rating channels of every sampled frame, with the names of what they measure,
 *   - the global sharpness of every frame as it is measured,
 *   - every refinement move of a recommended frame, with the values that decided it,
 *
 * each record naming its client and capture (OdxCaptureKeys, version 2).
 *
 * The interface is plain C so that a host that loads the library with dlopen can look up
 * the one entry point by name ("OdxSetDiagnosticsObserver") and call it without sharing
 * any C++ type with the library.
 *
 * Threads: the callbacks run on the library's own threads (the thread that calls the
 * service's Process for the sharpness of a frame; the client's event worker for everything
 * the rating reports), one callback at a time. A callback must return quickly and must not
 * call OdxSetDiagnosticsObserver. Strings and arrays handed to a callback are valid only
 * during that call.
 */
#ifndef ONDRIX_DIAGNOSTICS_H
#define ONDRIX_DIAGNOSTICS_H

#include <stdint.h>

#include "ondrix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Version of the structures below; a host passes the version it was built with. Version 2
 * added the capture of every record (OdxCaptureKeys) and onFrameSharpness; an observer of
 * version 1 is still accepted and receives what it did before.
 */
#define ODX_DIAGNOSTICS_VERSION 2

/** Number of rating channels of every path. */
#define ODX_DIAGNOSTICS_CHANNELS 3

/**
 * The capture a record belongs to: its client and the keys that its best-moment result
 * carries ("CaptureSequence", "CaptureFirstFrame", "CaptureLastFrame"), so that a host
 * with several clients (two cameras) can tell their records apart. Version 2.
 */
typedef struct OdxCaptureKeys {
    /** The capture's "ClientId"; "" for a record of no capture. */
    const char* clientId;
    /** The capture's number among its client's captures, from 1; 0 for no capture. */
    uint32_t sequence;
    /** The number of the capture's first frame. */
    uint32_t firstFrame;
    /** The number of the capture's last frame; -1 while the capture is still being fed
     * (the sharpness of its frames is measured as they come). */
    int32_t lastFrame;
} OdxCaptureKeys;

/** The rating path of a capture and why it was chosen. */
typedef struct OdxRatingPath {
    /** "fireworks", "non-support", "single-face", "multiple-faces", "action", "multiple-jump",
     * "multiple-motion", "pets" or "sharpness-fallback" (the chosen path recommended nothing). */
    const char* path;
    /** Why this path, in a few words, e.g. "a large face". */
    const char* reason;
    /** The main action of the capture (the action class number), or -1 where none applies. */
    int32_t mainAction;
    OdxCaptureKeys capture; /**< The capture rated (version 2). */
} OdxRatingPath;

/** The rating channels of one frame. */
typedef struct OdxChannelValues {
    uint32_t frameNumber; /**< The sampled frame. */
    /** What each channel measures on this path, e.g. "person height (head)". */
    const char* names[ODX_DIAGNOSTICS_CHANNELS];
    float values[ODX_DIAGNOSTICS_CHANNELS]; /**< The channels' values for the frame. */
    OdxCaptureKeys capture;                 /**< The capture rated (version 2). */
} OdxChannelValues;

/** One recommended frame moved to the locally sharpest frame of its neighbourhood. */
typedef struct OdxRefinementMove {
    int32_t fromFrame;   /**< The frame the rating recommended. */
    int32_t toFrame;     /**< The frame recommended instead. */
    int32_t windowStart; /**< First frame of the neighbourhood that was searched. */
    int32_t windowEnd;   /**< Last frame of the neighbourhood that was searched (included). */
    /** The measure compared, e.g. "local sharpness of the main person". */
    const char* measure;
    float fromValue;        /**< The measure at fromFrame. */
    float toValue;          /**< The measure at toFrame. */
    OdxCaptureKeys capture; /**< The capture rated (version 2). */
} OdxRefinementMove;

/** The global sharpness of one frame, as it is measured (version 2). */
typedef struct OdxFrameSharpness {
    uint32_t frameNumber;   /**< The frame measured. */
    float sharpness;        /**< Its global sharpness. */
    OdxCaptureKeys capture; /**< The capture of the frame; its lastFrame is -1. */
} OdxFrameSharpness;

/** The observer. Any callback may be NULL. */
typedef struct OdxDiagnosticsObserver {
    uint32_t version; /**< ODX_DIAGNOSTICS_VERSION */
    void* userData;   /**< Handed back to every callback. */
    /** The rating path of the capture being rated. */
    void (*onRatingPath)(void* userData, const OdxRatingPath* path);
    /** The rating channels of one sampled frame. */
    void (*onChannels)(void* userData, const OdxChannelValues* channels);
    /** The global sharpness of a frame, as it is measured. */
    void (*onGlobalSharpness)(void* userData, uint32_t frameNumber, float sharpness);
    /** A refinement move of a recommended frame. */
    void (*onRefinementMove)(void* userData, const OdxRefinementMove* move);
    /** The global sharpness of a frame with its capture, as it is measured, just after
     * onGlobalSharpness for the same frame (version 2; not read from an observer of
     * version 1). */
    void (*onFrameSharpness)(void* userData, const OdxFrameSharpness* sharpness);
} OdxDiagnosticsObserver;

/**
 * @brief Registers the observer for the whole process (the library copies the structure),
 * or removes it when `observer` is NULL.
 *
 * When the call returns, no callback of a previous observer is running or will run.
 * @param observer The observer, or NULL.
 * @return 0, or 1 for an observer of a version other than 1 and 2.
 */
ONDRIX_EXPORT int32_t OdxSetDiagnosticsObserver(const OdxDiagnosticsObserver* observer);

/** The library's version, e.g. "0.1.0": ONDRIX_VERSION of the ondrix_version.h it was built with. */
ONDRIX_EXPORT const char* OdxGetVersion(void);

#ifdef __cplusplus
}
#endif

#endif
