// pdfhost as the host a script runs in: the cancel semaphore set of its process
// (made by host.cancel or by the plug-in when it looks for a request) is removed when
// the process ends, however the script ends: at its last line, with an error, or
// through os.exit, which batch scripts use to report a failed job.
#include "TestSupport.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

using wyr_test::TempDir;
using wyr_test::writeFile;

// Runs pdfhost on script in folder (its working folder); the child's process id.
pid_t runHost(const std::string& folder, const std::string& script, int* status)
{
    const std::string host = wyr_test::hostPath();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) == 0) ::execl(host.c_str(), host.c_str(), script.c_str(), (char*)nullptr);
        ::_exit(127);
    }
    ::waitpid(pid, status, 0);
    return pid;
}

TEST(PdfhostCancelSemaphore, IsRemovedWhenTheProcessEnds)
{
    const struct {
        const char* script;
        int exitStatus;
    } cases[] = {
        {"host.cancel(0)", 0},
        {"host.cancel(0) error('the job failed')", 1},
        {"host.cancel(0) os.exit(0)", 0},
        {"host.cancel(0) os.exit(3)", 3},
        // The plug-in makes the set when it looks for a request.
        {"function CallBack() return function() end end SetPDFDocumentSize(0, 0) os.exit(1)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        writeFile(dir.file("job.lua"), c.script);
        int status = 0;
        const pid_t pid = runHost(dir.path(), dir.file("job.lua"), &status);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitStatus);
        const key_t key = ::ftok(dir.path().c_str(), static_cast<int>(pid));
        ASSERT_NE(key, static_cast<key_t>(-1));
        const int id = ::semget(key, 1, 0);
        EXPECT_EQ(id, -1) << "the process left its cancel semaphore set";
        if (id != -1) ::semctl(id, 0, IPC_RMID);
    }
}

} // namespace
