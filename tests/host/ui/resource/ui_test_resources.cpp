// A resource module for the host framework's tests: one dialog template.
#include "platform/resource_table.h"
#include "ui_template.h"

namespace {
const ZvResourceTable kTable = {kZvResourceAbiVersion, nullptr, 0, &uitest::kTemplate, 1};
}

extern "C" __attribute__((visibility("default"))) const ZvResourceTable* zvGetResourceTable() {
    return &kTable;
}
