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
