#pragma once
/*
 * The component entry protocol between a plug-in module and a host.
 *
 * A plug-in module is a shared library inside a bundle folder. The bundle's
 * registration file (Contents/Registration.txt, "key = value" lines) names the
 * library and two exported C functions:
 *
 *   ComponentResult <entry>(ComponentParameters* params, void* storage);
 *   ComponentResult <viewEntry>(ComponentParameters* params, void* storage);
 *
 * A host calls the entry with a selector (params->what) and up to eight
 * argument slots (params->params[]); `storage` is the instance handle that
 * kCompOpenSelect handed out (null for open itself). Every call returns
 * kCompNoErr or one of the negative error codes below; a bad call (unknown
 * selector, null pointer, index out of range, non-finite value, wrong state)
 * returns an error and never crashes.
 *
 * Plain C so that any host can include it.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ComponentResult;

typedef struct ComponentParameters {
  int32_t what;       /* selector */
  int32_t paramSize;  /* number of argument slots in use; fewer than a selector needs is a malformed call */
  intptr_t params[8]; /* arguments; pointers and integers are stored as intptr_t */
} ComponentParameters;

typedef ComponentResult (*ComponentEntryProc)(ComponentParameters* params, void* storage);

/* Result codes (the values an Audio Unit host knows). */
enum {
  kCompNoErr = 0,
  kCompErrParam = -50,                      /* null pointer or malformed call */
  kCompErrMemFull = -108,
  kCompErrBadSelector = -2147450878,        /* unknown selector (0x80008002) */
  kCompErrInvalidProperty = -10879,
  kCompErrInvalidParameter = -10878,        /* parameter index out of range, non-finite value */
  kCompErrFailedInitialization = -10875,
  kCompErrTooManyFramesToProcess = -10874,  /* render with more frames than the maximum */
  kCompErrFormatNotSupported = -10868,      /* channel configuration or sample rate refused */
  kCompErrUninitialized = -10867,           /* render before initialize */
  kCompErrInitialized = -10849,             /* growing the maximum frames while initialized */
  kCompErrInvalidPropertyValue = -10851     /* state from another component, missing data */
};

/* Selectors of the component entry. Arguments are listed as params[0], params[1], ... */
enum {
  kCompOpenSelect = -1,          /* [0] void** out: receives the instance handle */
  kCompCloseSelect = -2,         /* storage: instance; deletes it */
  kCompInitializeSelect = 1,     /* runs the change handler for every parameter */
  kCompUninitializeSelect = 2,
  kCompResetSelect = 3,          /* host reset of the unit */
  kCompSetSampleRateSelect = 4,  /* [0] const double*: rate in Hz; refused outside 8000..768000 */
  kCompSetMaxFramesSelect = 5,   /* [0] int32: maximum frames per render call (1..65536); while initialized
                                    it may not rise above the largest of 1024 and the values set before */
  kCompSetBypassSelect = 6,      /* [0] int32: 0 or 1 */
  kCompSetChannelsSelect = 7,    /* [0] int32 inputs, [1] int32 outputs: 1-1 or 2-2 */
  kCompGetInfoSelect = 8,        /* [0] RuzPluginInfo* out */
  kCompGetParamInfoSelect = 9,   /* [0] int32 index, [1] RuzParamInfo* out */
  kCompGetValueStringSelect = 10,/* [0] int32 index, [1] int32 value number, [2] char* buf, [3] int32 buf size */
  kCompGetValueTextSelect = 11,  /* [0] int32 index, [1] const double* value, [2] char* buf, [3] int32 buf size */
  kCompGetParameterSelect = 12,  /* [0] int32 index, [1] float* out: plain value */
  kCompSetParameterSelect = 13,  /* [0] int32 index, [1] const float* plain value (host automation path) */
  kCompGetStateSelect = 14,      /* [0] RuzClassInfo* out; data stays valid until the next get-state or close */
  kCompSetStateSelect = 15,      /* [0] const RuzClassInfo* in */
  kCompRenderSelect = 16,        /* [0] const RuzRenderArgs*; takes no plug-in lock */
  kCompAddListenerSelect = 17,   /* [0] RuzListenerProc, [1] void* context; one listener per instance */
  /* The plug-in's own preset files, as its editor reaches them; called from the
     host's main thread, without the plug-in lock. */
  kCompGetPresetStatusSelect = 40, /* [0] RuzPresetStatus* out */
  kCompGetPresetEntrySelect = 41,  /* [0] int32 flat index, [1] RuzPresetEntry* out; past the list: invalid parameter */
  kCompChoosePresetSelect = 42,    /* [0] int32 flat index, chosen as the preset arrows choose; nothing read:
                                      invalid property value */
  kCompStepPresetSelect = 43,      /* [0] int32 1 next, -1 previous; nothing read: invalid property value */
  kCompSavePresetSelect = 44,      /* [0] const char* path: saved as from the save panel; failure: invalid property value */
  kCompGetPresetFailureSelect = 45 /* [0] RuzPresetFailure* out: why the last preset read or save failed */
};

/* Flat preset list entries (kCompGetPresetEntrySelect). */
enum { kRuzPresetTitle = 0, kRuzPresetUser = 1, kRuzPresetFactory = 2 };

typedef struct RuzPresetEntry {
  int32_t kind;       /* kRuzPresetTitle, kRuzPresetUser, kRuzPresetFactory */
  int32_t folder;     /* sub-folder number, -1 directly in a tree or for a title */
  char folderName[256];
  char name[256];     /* the preset's name, or a title's menu text */
} RuzPresetEntry;

typedef struct RuzPresetStatus {
  char root[1024];    /* the preset root folder; "" when there is none */
  int32_t numEntries; /* flat entries, the two titles included */
  int32_t current;    /* flat index of the current preset, 0 before any choice */
  int32_t pending;    /* a preset has been read and waits for the audio */
  char name[256];     /* the current preset's name */
} RuzPresetStatus;

/* Why a preset call failed (kCompGetPresetFailureSelect), for the host to show
   beside the result code. A read or a save clears it when it begins, so it
   describes the last one that failed; both texts are "" when that one failed
   for no reason the plug-in can name (an index outside the list, say). */
typedef struct RuzPresetFailure {
  char path[1024];   /* the preset file the read or save was about */
  char reason[256];  /* e.g. "No such file or directory", "the file is write-protected" */
} RuzPresetFailure;

/* What the plug-in tells its host (through the listener). */
enum {
  kRuzEventParamChanged = 1,  /* param, normalized value */
  kRuzEventGestureBegin = 2,  /* param */
  kRuzEventGestureEnd = 3     /* param */
};
typedef void (*RuzListenerProc)(void* context, int32_t event, int32_t param, double normalizedValue);

typedef struct RuzPluginInfo {
  char effectName[64];
  char productName[64];
  char makerName[64];
  char channelIO[32];   /* "1-1 2-2" */
  int32_t version;      /* 0x00030001 */
  int32_t uniqueID;     /* four-character code, first character in the highest byte */
  int32_t makerID;
  int32_t latency;      /* samples */
  int32_t numParams;
  int32_t doesMidi;
  int32_t stateAsChunk;
  int32_t isInstrument;
} RuzPluginInfo;

enum { kRuzParamDouble = 0, kRuzParamInt = 1, kRuzParamEnum = 2 };
enum { kRuzUnitGeneric = 0, kRuzUnitIndexed = 1, kRuzUnitCustom = 2 };

typedef struct RuzParamInfo {
  char name[32];
  char label[32];       /* unit label, may be empty */
  double minValue;
  double maxValue;
  double defaultValue;
  double step;
  double shape;
  int32_t kind;         /* kRuzParamDouble, kRuzParamInt, kRuzParamEnum */
  int32_t unit;         /* how the host announces it: kRuzUnit... */
  int32_t displayPrecision;
  int32_t numValueStrings; /* display texts of an enumerated parameter, in value order */
} RuzParamInfo;

/* The host transport of one render call. */
typedef struct RuzTransport {
  double tempo;          /* beats per minute; <= 0 when the host reports none */
  double samplePos;
  double ppqPos;         /* quarter notes */
  double lastBarPos;
  double cycleStart;
  double cycleEnd;
  int32_t numerator;
  int32_t denominator;
  int32_t playing;
  int32_t looping;
} RuzTransport;

typedef struct RuzRenderArgs {
  int32_t numInputs;              /* as set by kCompSetChannelsSelect */
  int32_t numOutputs;
  const double* const* inputs;    /* non-interleaved */
  double* const* outputs;
  int32_t frames;
  const RuzTransport* transport;  /* may be null: no transport */
} RuzRenderArgs;

/* The state as the host stores it: the class-info dictionary of an Audio Unit. */
typedef struct RuzClassInfo {
  int32_t version;
  int32_t type;          /* 'aufx' */
  int32_t subtype;       /* 'ZOru' */
  int32_t manufacturer;  /* 'RAVu' */
  const char* name;      /* framework preset name; may be "" */
  int32_t hasData;
  const uint8_t* data;   /* the state chunk */
  int32_t dataSize;
} RuzClassInfo;

#define RUZ_FOURCC(a, b, c, d) \
  ((int32_t)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))

#ifdef __cplusplus
}
#endif
