#pragma once
/*
 * The editor view protocol between a host and a plug-in module: the module's
 * view entry (the registration's view_entry) opens a view on an instance's
 * editor, draws it offscreen and takes the user's actions.
 *
 *   ComponentResult <viewEntry>(ComponentParameters* params, void* storage);
 *
 * `storage` is the view handle that kViewOpenSelect handed out (null for open
 * and for kViewSetResourceFolderSelect). A view shows the instance's editor;
 * when the instance has none, opening the view gives it an empty editor with
 * just the background. Closing a view closes only the window: the editor and
 * its controls stay with the instance. Close every view of an instance before
 * closing the instance. All calls on the host's main thread.
 *
 * There is no window system: menus, the file dialog and the URL opener take
 * answers queued beforehand (first in, first out; without an answer a menu is
 * dismissed and a dialog cancelled) and every request is recorded with what
 * was answered. Every call returns kCompNoErr or a negative error code of
 * ComponentEntry.h; a bad call returns an error and never crashes.
 *
 * Plain C so that any host can include it.
 */
#include "framework/ComponentEntry.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Selectors of the view entry. Arguments are listed as params[0], params[1], ... */
enum {
  kViewOpenSelect = 1,         /* [0] void* instance handle (from kCompOpenSelect), [1] void** out: view handle;
                                  draws the whole window once */
  kViewCloseSelect = 2,        /* storage: view; releases it */
  kViewGetSizeSelect = 3,      /* [0] int32* out width, [1] int32* out height */
  kViewTimerSelect = 4,        /* one redraw pass of the timer (25 per second in a live window);
                                  [0] int32* out, may be null: 1 when something was drawn */
  kViewGetPixelsSelect = 5,    /* [0] uint8_t* out: RGBA rows top to bottom, [1] int32 size >= width * height * 4 */
  kViewMouseSelect = 6,        /* [0] const RuzMouseEvent* */
  kViewAnswerMenuSelect = 7,   /* [0] int32 count, [1] const char* const* path: the item texts from the root
                                  menu down to the chosen item ("#n" picks item n, from 0); count 0 dismisses */
  kViewAnswerFileSelect = 8,   /* [0] const char* chosen path; null cancels */
  kViewAnswerURLSelect = 9,    /* [0] int32 kRuzURLRecord, kRuzURLRecordAsFailed or kRuzURLLaunch, for every
                                  accepted address from now on (default kRuzURLRecord) */
  kViewGetRequestSelect = 10,  /* what was asked: [0] int32 index, [1] char* buf (may be null), [2] int32 size,
                                  [3] int32* out count (may be null). Lines of the request, then a line
                                  "-> " and the answer. */
  kViewGetTextSelect = 11,     /* the texts shown by text controls, "<control index>: <text>"; as above */
  kViewGetErrorSelect = 12,    /* the editor's errors (missing bitmaps, fonts); as above */
  kViewGetControlSelect = 13,  /* [0] int32 index, [1] RuzViewControl* out (may be null), [2] int32* out count */
  kViewSetResourceFolderSelect = 14 /* storage null: [0] const char* folder of the PNG files for editors that
                                       views make from now on; null or "" for the bundle's own */
};

/* Mouse actions at pixel positions, with the button and keys held. */
enum { kRuzMousePress = 1, kRuzMouseRelease = 2, kRuzMouseDrag = 3, kRuzMouseDoubleClick = 4, kRuzMouseWheel = 5 };
enum { kRuzModLeft = 1, kRuzModRight = 2, kRuzModShift = 4, kRuzModControl = 8, kRuzModAlt = 16 };
typedef struct RuzMouseEvent {
  int32_t kind;       /* kRuzMouse... */
  int32_t x, y;       /* editor pixels, origin top left */
  int32_t modifiers;  /* kRuzMod... bits */
  int32_t wheel;      /* wheel steps (kRuzMouseWheel) */
} RuzMouseEvent;

enum { kRuzURLRecord = 0, kRuzURLRecordAsFailed = 1, kRuzURLLaunch = 2 };

typedef struct RuzViewControl {
  int32_t left, top, right, bottom;  /* right and bottom exclusive */
  int32_t param;                     /* -1: none */
  int32_t hidden, grayed, dirty;
  double value;                      /* normalised */
} RuzViewControl;

#ifdef __cplusplus
}
#endif
