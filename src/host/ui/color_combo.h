// The host's colour combo box: a combo box of colour indices that knows the colour of the
// drawing's current layer.
#pragma once

#include "platform/controls.h"

// The colour index of a layer that has none (white/black).
constexpr int kZvDefaultLayerColor = 7;

class CZvUiColorComboBox : public CComboBox {
public:
    // The colour index (1..255) of the current drawing's current layer (CLAYER): a layer
    // turned off (negative colour) gives its colour's absolute value; no drawing, no such
    // layer or no colour give kZvDefaultLayerColor. Needs no window.
    int GetCurrentLayerColorIndex() const;
};
