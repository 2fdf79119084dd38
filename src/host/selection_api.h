// The host's object selection: selection sets, the selection with filter chains, picking.
#pragma once

#include "host/resbuf.h"

// Selects objects. `mode`: u"_X" every object of the drawing (model and paper space, no
// interaction); u"_I" the pickfirst set; null: the "Select objects:" prompt. `pt1`, `pt2`:
// unused (null). `filter`: a filter chain or null. Fills `ss`; kZvNormal, kZvError (ERRNO
// says why: 0 nothing selected, 56-67 a malformed chain) or kZvCancel.
int zvedSSGet(const ZvChar* mode, const void* pt1, const void* pt2, const resbuf* filter,
              zv_ss ss);
// Makes `ss` the pickfirst set and `grips` the grip set (either may be null to clear).
int zvedSSSetFirst(const zv_ss ss, const zv_ss grips);
int zvedSSFree(const zv_ss ss);
// Number of objects in a set and the entity name of one of them.
int zvedSSLength(const zv_ss ss, int32_t* length);
int zvedSSName(const zv_ss ss, int32_t index, zv_name entity);
// Picks one object: prompt (null: "Select object:"), then a handle or a point x,y (the
// nearest object within the pick box). kZvNormal picked, kZvError nothing hit or empty
// answer, kZvCancel cancelled or the end of input.
int zvedEntSel(const ZvChar* prompt, zv_name entity, zv_point point);
// Counts what a selection with `filter` (null: every object) would take, without selecting:
// of the pickfirst set when it holds objects, otherwise of the model-space objects of the
// current drawing. `passed` gets the objects that pass, `tested` the objects counted over.
// kZvNormal; kZvError without a drawing, or for a malformed chain with its ERRNO value (56-67)
// in `rejection` (0 otherwise). Makes no selection set and leaves the previous selection, the
// pickfirst set and ERRNO as they were.
int zvedSSCount(const resbuf* filter, int32_t* passed, int32_t* tested, int* rejection);
