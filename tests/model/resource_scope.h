// Loads a resource module of the tests' own, makes it the current resource handle for one
// scope, then restores the previous handle and frees the module. The product's resource
// module comes from support/resource_fixture.h.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/module.h"
#include "platform/types.h"

namespace model_test {

class ScopedResourceModule {
public:
    explicit ScopedResourceModule(const ZvChar* name)
        : m_previous(AfxGetResourceHandle()), m_module(AfxLoadLibrary(name)) {
        EXPECT_NE(m_module, nullptr) << zv::toUtf8(name) << ": " << AfxLastLoadError();
        if (m_module != nullptr) {
            AfxSetResourceHandle(m_module);
        }
    }
    ~ScopedResourceModule() {
        AfxSetResourceHandle(m_previous);
        if (m_module != nullptr) {
            AfxFreeLibrary(m_module);
        }
    }
    ScopedResourceModule(const ScopedResourceModule&) = delete;
    ScopedResourceModule& operator=(const ScopedResourceModule&) = delete;

    bool loaded() const { return m_module != nullptr; }

private:
    HINSTANCE m_previous;
    HINSTANCE m_module;
};

// The labels of tests/model/labels: "L" and the resource id, with chosen exceptions.
inline constexpr const ZvChar* kTestLabels = u"zvmodeltestres.dll";

}  // namespace model_test
