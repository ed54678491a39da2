/*
 * Prints the raw exchanges behind one "Rok" command on a typed handle, showing bytes outside
 * 32..126 as <XX> hex, then opens an untyped handle and prints the probe's result. Only the typed
 * open is asserted.
 */
#include "peers/tav/TavPrinterSimulator.h"
#include "tavrel/tavrel_io.h"
#include <gtest/gtest.h>
#include <cstdio>
TEST(Scratch, Exchanges)
{
    tavsim::TavPrinterSimulator sim;
    tavrel_t* ctx = tavrel_open(sim.uri("?type=tavrel").c_str());
    ASSERT_NE(ctx, nullptr);
    char reply[64];
    int rc = tavrel_command(ctx, "Rok", 3, reply, sizeof reply);
    printf("rc=%d reply=%s\n", rc, reply);
    for (auto& e : sim.engine().exchanges()) {
        std::string in;
        for (unsigned char c : e.in) { char b[8]; snprintf(b, 8, c >= 32 && c < 127 ? "%c" : "<%02X>", c); in += b; }
        printf("%llu kind=%d in=%s cmds=%zu\n", (unsigned long long)e.seq, (int)e.request.kind, in.c_str(), e.request.commands.size());
    }
    tavrel_close(ctx);
    ctx = tavrel_open(sim.uri().c_str());
    printf("probe ctx=%p\n", (void*)ctx);
    tavrel_close(ctx);
}
