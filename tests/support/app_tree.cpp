#include "support/app_tree.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/config.h"
#include "app/network.h"
#include "platform/heap.h"

namespace apptest {

namespace {

void put_string(std::string& image, std::size_t offset, std::string_view text, std::size_t room) {
    std::copy_n(text.begin(), std::min(text.size(), room), image.begin() + offset);
}

}  // namespace

std::string folder_of(std::string_view stored) {
    std::string folder;
    for (char ch : stored) {
        if (ch == '\\')
            break;
        folder.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    }
    return folder;
}

Tree::Tree(const std::vector<Net>& nets) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxapp-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    previous_cwd_ = std::filesystem::current_path();

    std::string config(app::kBbsConfigSize, '\0');
    put_string(config, app::kDataDirectoryOffset, "DATA\\", 60);
    put_string(config, app::kSysopNameOffset, "Sysop Tester", 50);
    write("CONFIG.DAT", config);

    std::string records;
    for (const Net& net : nets) {
        std::string record(app::kNetworkRecordSize, '\0');
        put_string(record, app::kNetworkNameOffset, net.name, app::kNetworkNameSize);
        put_string(record, app::kNetworkDirectoryOffset, net.directory,
                   app::kNetworkDirectorySize - 1);
        record[app::kNetworkOwnNodeOffset] = static_cast<char>(net.own_node & 0xFF);
        record[app::kNetworkOwnNodeOffset + 1] = static_cast<char>(net.own_node >> 8);
        records += record;
        std::string folder = folder_of(net.directory);
        if (!folder.empty())
            std::filesystem::create_directories(root_ / folder);
    }
    std::filesystem::create_directories(root_ / "data");
    write("data/NETWORKS.DAT", records);
    write("VORTX.CFG", std::string(app::kProgramConfigSize, '\0'));
    std::filesystem::current_path(root_);
}

Tree::~Tree() {
    reset_network_globals();
    std::error_code ignored;
    std::filesystem::current_path(previous_cwd_, ignored);
    std::filesystem::remove_all(root_, ignored);
}

void Tree::write(std::string_view relative, std::string_view bytes) const {
    std::ofstream out(path(relative), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + std::string(relative));
}

void Tree::script(std::string_view relative, std::string_view body) const {
    write(relative, "#!/bin/sh\n" + std::string(body));
    std::filesystem::permissions(path(relative), std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::group_exec);
}

std::string Tree::read(std::string_view relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void reset_network_globals() {
    platform::heap_free(app::network_table.records);
    app::network_table = app::NetworkTable{};
    app::current_network = app::CurrentNetwork{};
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

}  // namespace apptest
