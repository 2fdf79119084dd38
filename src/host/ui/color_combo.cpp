// The colour combo box's view of the current layer's colour.
#include "host/ui/color_combo.h"

#include <cstdlib>

#include "host/session.h"

int CZvUiColorComboBox::GetCurrentLayerColorIndex() const {
    const zv::host::Drawing* drawing = zv::host::currentDrawing();
    if (drawing == nullptr) return kZvDefaultLayerColor;
    zv::host::ObjectIndex layer =
        drawing->findTableRecord(zv::host::TableKind::kLayer, drawing->header().clayer);
    if (layer == zv::host::kNoObject) return kZvDefaultLayerColor;
    const zv::host::Tag* colour = drawing->findTag(layer, 62);
    if (colour == nullptr) return kZvDefaultLayerColor;
    // A layer that is off keeps its colour with a minus sign.
    long index = std::labs(static_cast<long>(drawing->integer(*colour)));
    if (index < 1 || index > 255) return kZvDefaultLayerColor;
    return static_cast<int>(index);
}
