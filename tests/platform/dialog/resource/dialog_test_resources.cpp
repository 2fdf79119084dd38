// A resource module for the dialog model's tests: the probe template and one string.
#include "platform/resource_table.h"
#include "probe_template.h"

namespace {

const ZvResourceString kStrings[] = {{probe::kCaptionString, u"Probe caption"}};

const ZvResourceTable kTable = {kZvResourceAbiVersion, kStrings, 1, &probe::kTemplate, 1};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ZvResourceTable* zvGetResourceTable() {
    return &kTable;
}
