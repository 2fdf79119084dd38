// The DXF reader on arbitrary bytes (text or binary DXF): a drawing or an error that says what
// and on which line (or at which byte), never a crash or a hang; every group of a drawing read
// can be looked at. Read on four threads in small stretches (1 to 64 bytes, from the first
// byte), the same bytes give what the caller's thread alone gives: the same drawing and load
// warnings, or the same error.
#include <algorithm>

#include "fuzz_support.h"
#include "host/drawing.h"
#include "host/dxf/reader.h"
#include "host/dxf/roundtrip_compare.h"

namespace {

// The one-thread read against a read on four threads whose stretches the first byte sizes.
void expectTheSameOnFourThreads(std::string_view bytes, const zv::host::Drawing* drawing,
                                const zv::host::dxf::ReadError& error) {
    zv::host::dxf::ReadOptions options;
    options.threads = 4;
    options.stretchBytes = 1 + (bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % 64);
    zv::host::dxf::ReadError parallelError;
    std::unique_ptr<zv::host::Drawing> parallel =
        zv::host::dxf::readDxf(bytes, "fuzz.dxf", parallelError, options);
    const std::string split =
        " on 4 threads, stretches of at least " + std::to_string(options.stretchBytes) + " bytes";
    if (!drawing || !parallel) {
        if (drawing || parallel)
            zvfuzz::fail(std::string(drawing ? "read on one thread, refused"
                                             : "refused on one thread, read") +
                         split + (drawing ? ": " + parallelError.text() : ": " + error.text()));
        if (error.text() != parallelError.text() || error.atByte != parallelError.atByte)
            zvfuzz::fail("refused on one thread with " + error.text() + ", but" + split + " with " +
                         parallelError.text());
        return;
    }
    const std::string difference = zv::host::dxf::testing::firstDifference(
        zv::host::dxf::testing::dumpText(*drawing), zv::host::dxf::testing::dumpText(*parallel));
    if (!difference.empty()) zvfuzz::fail("the drawing read" + split + " differs at " + difference);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    zv::host::dxf::ReadOptions oneThread;
    oneThread.threads = 1;
    zv::host::dxf::ReadError error;
    std::unique_ptr<zv::host::Drawing> drawing =
        zv::host::dxf::readDxf(bytes, "fuzz.dxf", error, oneThread);
    expectTheSameOnFourThreads(bytes, drawing.get(), error);
    if (!drawing) {
        if (error.message.empty()) zvfuzz::fail("refused without a message");
        if (error.atByte) {
            // A binary file's error names the offset of a pair inside it.
            if (error.line <= 0 || static_cast<size_t>(error.line) > size)
                zvfuzz::fail("error at byte " + std::to_string(error.line) + " of " +
                             std::to_string(size) + ": " + error.text());
            return 0;
        }
        const long lines = static_cast<long>(std::count(bytes.begin(), bytes.end(), '\n')) + 2;
        if (error.line < 0 || error.line > lines) {
            zvfuzz::fail("error on line " + std::to_string(error.line) + " of a text of " +
                         std::to_string(lines - 1) + " lines: " + error.text());
        }
        return 0;
    }
    size_t seen = 0;
    for (zv::host::ObjectIndex i = 0; i < drawing->objectCount(); ++i) {
        (void)drawing->typeName(i);
        (void)drawing->layerName(i);
        for (const zv::host::Tag& tag : drawing->tags(i)) seen += drawing->value(tag).text.size();
        for (const zv::host::Tag& tag : drawing->xdata(i)) seen += drawing->value(tag).text.size();
        if (drawing->findByHandle(drawing->object(i).handle) == zv::host::kNoObject) {
            zvfuzz::fail("an object is not found by its own handle");
        }
    }
    for (zv::host::ObjectIndex e : drawing->entities()) {
        if (e >= drawing->objectCount()) zvfuzz::fail("an entity outside the drawing");
    }
    return seen == static_cast<size_t>(-1) ? 1 : 0;
}
