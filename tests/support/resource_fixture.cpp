// Loading the resource module once per test program and making it current per test.
#include "support/resource_fixture.h"

#include <string>

namespace zvtest {

HINSTANCE resourceModule() {
    static HINSTANCE module = AfxLoadLibrary(u"zvfilterres.so");
    return module;
}

void ResourceFixture::SetUp() {
    m_previous = AfxGetResourceHandle();
    m_resources = resourceModule();
    ASSERT_NE(m_resources, nullptr) << "resource module: " << AfxLastLoadError();
    AfxSetResourceHandle(m_resources);
}

void ResourceFixture::TearDown() { AfxSetResourceHandle(m_previous); }

ZvString ResourceFixture::resString(uint32_t id) {
    ZvString text;
    EXPECT_TRUE(AfxLoadString(id, text)) << "resource string " << id << " is missing";
    return text;
}

}  // namespace zvtest
