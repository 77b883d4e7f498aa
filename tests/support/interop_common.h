// What every interop test program shares: the kit's network, vxnet run in a
// copy of the kit's tree, and the main menu waited for. Only the interop
// programs include it (they are built with VXNET_BINARY).
#pragma once

#include <gtest/gtest.h>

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

}  // namespace interop
