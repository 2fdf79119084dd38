// A module for the dynamic linker's tests. It reports every message on the command line and
// behaves as the system variables TESTMOD_UNLOCK (unlock itself at load) and TESTMOD_KEEP
// (leave its command registered at unload) say. Built a second time with
// ZV_TEST_WRONG_VERSION, it answers a version the host does not accept.
#include <cstdint>

#include "host/api.h"
#include "host/runtime.h"
#include "host/session.h"

namespace {

void testCommand() {
    zvutPrintf(u"test command ran (CMDACTIVE %d)\n", *zv::host::sysVarInt(u"CMDACTIVE"));
}

ZvEdCommandStack* commands() {
    ZvRxObject* o = zvrxSysRegistry()->at(kZvRegisteredCommands);
    return o && o->isA()->isDerivedFrom(ZvEdCommandStack::desc())
               ? static_cast<ZvEdCommandStack*>(o)
               : nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t zvrxGetApiVersion(uint32_t) {
#ifdef ZV_TEST_WRONG_VERSION
    return 0x140000;
#else
    return kZvApiVersion;
#endif
}

extern "C" __attribute__((visibility("default"))) int zvrxEntryPoint(int message, void* packet) {
    if (message == kZvInitAppMsg) {
        ZvRxObject* o = zvrxSysRegistry()->at(kZvDynamicLinker);
        if (zv::host::sysVarInt(u"TESTMOD_UNLOCK").value_or(0) && o &&
            o->isA()->isDerivedFrom(ZvRxDynamicLinker::desc()))
            static_cast<ZvRxDynamicLinker*>(o)->unlockApplication(packet);
        bool before = zvrxIsAppMDIAware(packet);
        zvrxRegisterAppMDIAware(packet);
        zvutPrintf(u"module: init (mdi %d->%d)\n", before, zvrxIsAppMDIAware(packet));
        if (ZvEdCommandStack* s = commands())
            s->addCommand(u"TESTMOD_COMMANDS", u"testcmd", u"testlocal", kZvCmdTransparent,
                          testCommand);
    } else if (message == kZvUnloadAppMsg) {
        zvutPrintf(u"module: unload\n");
        if (!zv::host::sysVarInt(u"TESTMOD_KEEP").value_or(0))
            if (ZvEdCommandStack* s = commands()) s->removeGroup(u"TESTMOD_COMMANDS");
    } else {
        zvutPrintf(u"module: message %d\n", message);
    }
    return 0;
}
