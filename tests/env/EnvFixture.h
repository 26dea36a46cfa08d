// Shared set-up of the Palm Desktop environment tests: a temporary folder whose
// "sample/registry" folder is the registry, no library bound, no user list, and a
// recorder in place of message boxes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "PalmEnv.h"
#include "SampleEnv.h"
#include "TestUtil.h"
#include "Windows.h"

namespace envtest {

struct ShownMessage {
    std::string text;
    std::string caption;
    UINT type;
};

class MessageRecorder {
public:
    MessageRecorder() {
        m_old = SetMessageBoxHandler([this](const char* text, const char* caption, UINT type) {
            shown.push_back({text ? text : "", caption ? caption : "", type});
            return IDOK;
        });
    }
    ~MessageRecorder() { SetMessageBoxHandler(m_old); }
    std::vector<ShownMessage> shown;

private:
    MessageBoxHandler m_old;
};

class PalmEnvTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(registry);
        UnbindAll();
        FreePalmUserList();
    }
    void TearDown() override {
        UnbindAll();
        FreePalmUserList();
    }

    // Releases every binding: each binder lets go of its library before it looks for
    // Palm Desktop, and finds none here.
    void UnbindAll() {
        qvtest::ScopedEnv none("KORVANE_REGISTRY", tmp.file("no-registry").c_str());
        LoadCondMgrDll();
        LoadUserDataDll();
        LoadHsApiDll();
        LoadInstAideDll();
    }

    qvtools::SampleEnv MakeSample(const qvtools::SampleEnvOptions& options = {}) {
        qvtools::SampleEnv env;
        std::string error;
        EXPECT_TRUE(qvtools::SampleEnv::Create(tmp.file("sample"), options, &env, &error)) << error;
        EXPECT_EQ(env.registryFolder, std::filesystem::canonical(registry).string());
        return env;
    }

    // Writes the registry files with Palm Desktop's core key under each root given.
    void WriteCoreKeys(const std::optional<std::vector<qvtools::RegValue>>& user,
                       const std::optional<std::vector<qvtools::RegValue>>& machine = std::nullopt) {
        std::filesystem::remove(registry + "/HKEY_CURRENT_USER.reg");
        std::filesystem::remove(registry + "/HKEY_LOCAL_MACHINE.reg");
        if (user) {
            ASSERT_TRUE(qvtools::WriteRegistryFile(registry, "HKEY_CURRENT_USER",
                                                   {{qvtools::kPalmCoreKeyUser, *user}}));
        }
        if (machine) {
            ASSERT_TRUE(qvtools::WriteRegistryFile(registry, "HKEY_LOCAL_MACHINE",
                                                   {{qvtools::kPalmCoreKeyMachine, *machine}}));
        }
    }

    qvtest::TempDir tmp;
    std::string registry = tmp.file("sample/registry");
    qvtest::ScopedEnv registryEnv{"KORVANE_REGISTRY", registry.c_str()};
    MessageRecorder messages;
};

}  // namespace envtest
