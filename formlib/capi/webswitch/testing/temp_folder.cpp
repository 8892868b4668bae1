// The wrappers read the environment at their attach, before the test
// program's main runs; the layer's first use of the environment gives TMP
// and TEMP their Windows form, which the test home's temp_directory_path()
// would take. TMPDIR, asked first, keeps the Linux temporary folder.
#include <cstdio>
#include <cstdlib>

namespace {
const bool kTemporaryFolderKept = setenv("TMPDIR", P_tmpdir, 0) == 0;
}  // namespace
