// DDE between two processes: a client connects to a server of another
// process (none answering first), pokes data in a registered format and
// requests the answer, as the display engine's exchange does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "w32user/w32user.h"

namespace {

// Runs one client conversation from failed connect to shutdown, with a child process as the
// server. The instance id filled in by DdeInitializeA goes into the string, connect and error
// calls, and the conversation handle into each transaction. Transactions are synchronous with a
// 5000 ms limit, so results are checked inline and this callback has nothing to supply. The server
// must run before the second connect and be told to quit before pclose.
HDDEDATA CALLBACK client(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

TEST(Dde, PokeAndRequestBetweenTwoProcesses) {
  DWORD inst = 0;
  ASSERT_EQ(DdeInitializeA(&inst, client, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS, 0), DMLERR_NO_ERROR);
  HSZ service = DdeCreateStringHandleA(inst, "zuntest", CP_WINANSI);  // names compare without case
  HSZ topic = DdeCreateStringHandleA(inst, "FORM", CP_WINANSI);
  EXPECT_EQ(DdeConnect(inst, service, topic, nullptr), nullptr);
  EXPECT_EQ(DdeGetLastError(inst), DMLERR_NO_CONV_ESTABLISHED);
  EXPECT_EQ(DdeGetLastError(inst), DMLERR_NO_ERROR);  // read once

  const std::string program = std::string(ZUN_TEST_OUT_DIR) + "/w32user_child_dde_server";
  FILE* out = popen(program.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[32] = {};
  // Blocks until the child prints its line, so the connects below don't race its start. fgets
  // keeps the newline, hence "ready\n".
  ASSERT_NE(fgets(line, sizeof line, out), nullptr);
  ASSERT_STREQ(line, "ready\n");

  HSZ otherTopic = DdeCreateStringHandleA(inst, "OTHER", CP_WINANSI);
  EXPECT_EQ(DdeConnect(inst, service, otherTopic, nullptr), nullptr);  // the server refuses the topic
  HCONV conv = DdeConnect(inst, service, topic, nullptr);
  ASSERT_NE(conv, nullptr);

  // Registering the same name gives the same format number in both processes.
  const UINT format = RegisterClipboardFormatA("ZUN Exchange");
  HSZ in = DdeCreateStringHandleA(inst, "IN", CP_WINANSI);
  HSZ outItem = DdeCreateStringHandleA(inst, "OUT", CP_WINANSI);
  HSZ unknown = DdeCreateStringHandleA(inst, "NONE", CP_WINANSI);
  BYTE record[] = "A0001\x82\xA0";
  DWORD result = 0;
  // The size leaves out the terminating zero: five ASCII bytes and two more make 7.
  EXPECT_NE(DdeClientTransaction(record, sizeof record - 1, conv, in, format, XTYP_POKE, 5000, &result), nullptr);
  EXPECT_EQ(result, DDE_FACK);
  EXPECT_EQ(DdeClientTransaction(record, 1, conv, unknown, format, XTYP_POKE, 5000, nullptr), nullptr);
  EXPECT_EQ(DdeGetLastError(inst), DMLERR_NOTPROCESSED);

  HDDEDATA reply = DdeClientTransaction(nullptr, 0, conv, outItem, format, XTYP_REQUEST, 5000, nullptr);
  ASSERT_NE(reply, nullptr);
  char buffer[16] = {};
  EXPECT_EQ(DdeGetData(reply, reinterpret_cast<LPBYTE>(buffer), 8, 0), 8u);  // at most the buffer
  EXPECT_EQ(std::string(buffer, 8), "echo:A00");
  // A null buffer asks for the full size: "echo:" is 5 bytes and the poked record 7, so 12.
  EXPECT_EQ(DdeGetData(reply, nullptr, 0, 0), 12u);
  EXPECT_TRUE(DdeFreeDataHandle(reply));
  EXPECT_EQ(DdeGetLastError(inst), DMLERR_NO_ERROR);
  EXPECT_EQ(DdeClientTransaction(nullptr, 0, conv, unknown, format, XTYP_REQUEST, 5000, nullptr), nullptr);

  HSZ quit = DdeCreateStringHandleA(inst, "QUIT", CP_WINANSI);
  EXPECT_NE(DdeClientTransaction(record, 1, conv, quit, format, XTYP_POKE, 5000, nullptr), nullptr);
  // pclose waits for the child and returns its exit status, so QUIT has to be poked first.
  EXPECT_EQ(pclose(out), 0);
  EXPECT_TRUE(DdeUninitialize(inst));
}

}  // namespace
