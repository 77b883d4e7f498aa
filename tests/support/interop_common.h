// What every interop test program shares: the kit's network, vxnet run in a
// copy of the kit's tree, and the main menu waited for. Only the interop
// programs include it (they are built with VXNET_BINARY).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/tty_harness.h"
#include "support/wwiv_kit.h"

namespace interop {

// The kit's testnet: network 0, this node @1, folder testnet/.
inline constexpr const char* kNet = "testnet";

inline tool_run::RunResult vxnet(const wwiv_kit::Tree& tree, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env = {}) {
    return tree.run_program(VXNET_BINARY, args, env);
}

// A file of testnet's folder, relative to the BBS root.
inline std::string net_file(const std::string& name) {
    return std::string(kNet) + "/" + name;
}

// Waits for the main menu showing the status line given.
inline ::testing::AssertionResult main_menu_with(tty::Session& s, const std::string& status) {
    const tty::Session::Wait wait = s.wait_for([&](const tty::Screen& screen) {
        return screen.text(7, 25, 10) == "  1. Email" &&
               screen.text(24, 18, int(status.size())) == status;
    });
    return wait ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << "no main menu with \"" << status << "\"\n"
                                                << wait.screen.dump();
}

// vortelix in a real terminal in the tree, its VORTX.CFG written by vxcfg,
// WWIV's programs on PATH and the time in UTC, without an editor or a
// WWIV_DIR of the caller's; its main menu waited for. Nothing when it does
// not come up (the test has failed).
inline std::unique_ptr<tty::Session> vortelix_in(const wwiv_kit::Tree& tree) {
    const tool_run::RunResult vxcfg = tree.run_program(VXCFG_BINARY, {});
    EXPECT_EQ(vxcfg.exit_code, 0) << vxcfg.out << vxcfg.err;
    if (vxcfg.exit_code != 0)
        return nullptr;
    auto session = std::make_unique<tty::Session>(
        tty::SessionOptions{.program = VORTELIX_BINARY,
                            .cwd = tree.root(),
                            .env = {tree.path_to_kit(), "TZ=UTC"},
                            .unset = {"EDITOR", "VISUAL", "WWIV_DIR"}});
    const ::testing::AssertionResult up =
        main_menu_with(*session, "Current Network Status Is @1 on testnet");
    EXPECT_TRUE(up);
    return up ? std::move(session) : nullptr;
}

}  // namespace interop
