// Test helpers that load the resource module and make it the current resource handle, for
// the tests of every layer that loads texts or dialog templates.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/module.h"
#include "platform/types.h"

namespace zvtest {

// The resource module zvfilterres.so, loaded by its bare name (it lies beside the test
// program) on first use and kept loaded for the rest of the program. Null when it cannot be
// loaded; AfxLastLoadError() then says why.
HINSTANCE resourceModule();

// Makes `module` the current resource handle for the life of the scope and puts the previous
// handle back afterwards, also when an exception or a failed assertion leaves the scope.
class ResourceHandleScope {
public:
    explicit ResourceHandleScope(HINSTANCE module) : m_previous(AfxGetResourceHandle()) {
        AfxSetResourceHandle(module);
    }
    ~ResourceHandleScope() { AfxSetResourceHandle(m_previous); }
    ResourceHandleScope(const ResourceHandleScope&) = delete;
    ResourceHandleScope& operator=(const ResourceHandleScope&) = delete;

private:
    HINSTANCE m_previous;
};

// A fixture whose tests run with the resource module as the current resource handle; the
// previous handle comes back after each test. A module that cannot be loaded fails SetUp.
class ResourceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The text of resource string `id`; a missing string adds a test failure and gives "".
    static ZvString resString(uint32_t id);

    HINSTANCE m_resources = nullptr;

private:
    HINSTANCE m_previous = nullptr;
};

}  // namespace zvtest
