/*
 * Tests TApdComPort against the simulated serial bus from the SerialTest fixture, where
 * bus_.port(n) plays the device behind COMn. Each test builds a component, drives its setters and
 * SetOpen, then checks the component's own properties and what reached the simulated device: line
 * settings, open count and bytes moved. Settings made while closed are only stored and are applied
 * at the open, while setters on an open port reach the device at once. The event tests check the
 * order of notices around open and close, and what a handler on the dispatch thread may do to the
 * port.
 */
#include <filesystem>
#include <memory>
#include <string>

#include "interface/serial/ad_except.h"
#include "interface/serial/com_port.h"
#include "support/scoped_platform.h"
#include "support/temp_dir.h"
#include "tests/interface/serial_test_support.h"

namespace vx::serial {
namespace {

using platform::SimulatedSerialPort;
using testing_support::bytes;

class ComPortTest : public testing_support::SerialTest {
 protected:
  // A component for COM3 at 115200 baud, not yet open.
  std::unique_ptr<TApdComPort> component(std::uint16_t number = 3) {
    auto port = std::make_unique<TApdComPort>();
    port->SetComNumber(number);
    port->SetBaud(115200);
    // The 1024-byte queues differ from the 4096 default, so the tests that expect 4096 build their
    // component without this helper.
    port->SetInSize(1024);
    port->SetOutSize(1024);
    return port;
  }

  // bus_ belongs to the SerialTest base, which is built before and destroyed after this member, so
  // the reference stays valid for the whole test.
  SimulatedSerialPort& port_ = bus_.port(3);
};

TEST_F(ComPortTest, TheDefaultsAreThoseOfANewComponent) {
  // Built by the default constructor and never opened, so each value checked here is a constructor
  // default and not one set by component().
  const TApdComPort port;
  EXPECT_EQ(port.ComNumber(), 0);
  EXPECT_EQ(port.Baud(), 19200);
  EXPECT_EQ(port.Parity(), pNone);
  EXPECT_EQ(port.DataBits(), 8);
  EXPECT_EQ(port.StopBits(), 1);
  EXPECT_EQ(port.InSize(), 4096);
  EXPECT_EQ(port.OutSize(), 4096);
  EXPECT_FALSE(port.Open());
  EXPECT_TRUE(port.PromptForPort());
  EXPECT_TRUE(port.AutoOpen());
  EXPECT_TRUE(port.DTR());
  EXPECT_TRUE(port.RTS());
  EXPECT_EQ(port.TraceName(), "TARVO.TRC");
  EXPECT_EQ(port.LogName(), "TARVO.LOG");
  EXPECT_EQ(port.TraceSize(), 10000u);
  EXPECT_EQ(port.TriggerAvailLevel(), 1);
  EXPECT_EQ(port.Version(), "v4.05");
  EXPECT_EQ(port.TapiMode(), tmAuto);
  EXPECT_EQ(port.DeviceLayer(), dlWin32);
}

TEST_F(ComPortTest, TheBaudIsStoredWhileClosedAndChangesTheLineWhileOpen) {
  auto port = component();
  // Set while closed, so the value is only stored: the device sees neither an open nor a state
  // change until SetOpen(true).
  port->SetBaud(57600);
  EXPECT_EQ(port_.open_count(), 0u);
  EXPECT_EQ(port_.state_changes(), 0u);
  port->SetOpen(true);
  ASSERT_TRUE(port->Open());
  // OpenState is 2 once fully open. The notice tests below see 1 while a close is under way and 0
  // once it has ended.
  EXPECT_EQ(port->OpenState(), 2);
  EXPECT_EQ(port_.state().BaudRate, 57600u);
  // While the port is open, each line setting is written to the device at once, as the state read
  // back shows.
  port->SetBaud(9600);
  EXPECT_EQ(port_.state().BaudRate, 9600u);
  port->SetParity(pEven);
  port->SetDataBits(7);
  port->SetStopBits(2);
  EXPECT_EQ(port_.state().Parity, platform::EVENPARITY);
  EXPECT_EQ(port_.state().ByteSize, 7);
  EXPECT_EQ(port_.state().StopBits, platform::TWOSTOPBITS);
  port->SetOpen(false);
  EXPECT_FALSE(port->Open());
  EXPECT_FALSE(port_.is_open());
}

TEST_F(ComPortTest, WithoutAPortNumberOpeningRaisesAndLeavesItClosed) {
  // Number 0 means no port is chosen, and with the picker off the open cannot go on.
  auto port = component(0);
  port->SetPromptForPort(false);
  try {
    port->SetOpen(true);
    ADD_FAILURE() << "no exception";
  } catch (const ENoPortSelected& error) {
    EXPECT_EQ(error.ErrorCode(), -2011);
  }
  EXPECT_FALSE(port->Open());
  // The failed open leaves no dispatcher behind.
  EXPECT_EQ(port->Dispatcher(), nullptr);
}

TEST_F(ComPortTest, ThePortPickerChoosesTheNumberOrCancelsTheOpen) {
  auto port = component(0);
  {
    // For the life of this block the responder cancels the port picker, which raises
    // ENoPortSelected just as the case without a picker does.
    test::RecordingResponder cancel(platform::result_cancel);
    EXPECT_THROW(port->SetOpen(true), ENoPortSelected);
    EXPECT_FALSE(port->Open());
  }
  test::RecordingResponder ok(platform::result_ok);
  // Accepting the picker takes the first port it lists, COM3 on this bus, and stores that number
  // on the component.
  port->SetOpen(true);
  EXPECT_TRUE(port->Open());
  EXPECT_EQ(port->ComNumber(), 3) << "the first port listed";
  EXPECT_TRUE(port_.is_open());
}

TEST_F(ComPortTest, DeviceErrorsOfTheOpenBecomeTheirExceptions) {
  struct Case {
    std::uint16_t number;
    std::uint32_t system_error;
    std::int32_t code;
  };
  // Each case gives the system error the simulated port returns on open and the code the EOpenComm
  // must carry. COM9 has no error set but is absent from the bus, and it gets the same code as
  // path-not-found.
  const Case cases[] = {{4, platform::ERROR_ACCESS_DENIED, -2008},
                        {5, platform::ERROR_PATH_NOT_FOUND, -2001},
                        {7, platform::ERROR_PRIVILEGE_NOT_HELD, -1314},
                        {9, 0, -2001}};  // COM9 does not exist
  for (const Case& c : cases) {
    if (c.system_error != 0) bus_.port(c.number).set_open_error(c.system_error);
    auto port = component(c.number);
    try {
      port->SetOpen(true);
      ADD_FAILURE() << c.number;
    } catch (const EOpenComm& error) {
      EXPECT_EQ(error.ErrorCode(), c.code) << c.number;
    }
    EXPECT_FALSE(port->Open());
    // The failed open leaves the state at 0 and not at the intermediate 1.
    EXPECT_EQ(port->OpenState(), 0);
  }
  // A general failure raises EInOutError instead of an EOpenComm with a code.
  bus_.port(6).set_open_error(platform::ERROR_GEN_FAILURE);
  auto broken = component(6);
  EXPECT_THROW(broken->SetOpen(true), EInOutError);
}

TEST_F(ComPortTest, ACountOnAClosedPortIsZeroButReadingOpensIt) {
  auto port = component();
  // The counts answer 0 without opening the port, as the open count of 0 below shows.
  EXPECT_EQ(port->BytesWaiting(), 0);
  EXPECT_EQ(port->BytesPending(), 0);
  EXPECT_EQ(port->ReadLineError(), 0);
  EXPECT_EQ(port_.open_count(), 0u);
  // Unlike the counts, ReadChar opens the port through AutoOpen, which is on by default, and only
  // then finds the buffer empty.
  EXPECT_THROW(port->ReadChar(), EBufferIsEmpty) << "opened, and nothing to read yet";
  EXPECT_TRUE(port->Open());
  port->SetOpen(false);
  // With AutoOpen off, a write on a closed port raises ECommNotOpen instead of opening it.
  port->SetAutoOpen(false);
  try {
    port->WriteChar(1);
    ADD_FAILURE() << "no exception";
  } catch (const ECommNotOpen& error) {
    EXPECT_EQ(error.ErrorCode(), -2007);
  }
}

TEST_F(ComPortTest, BytesTravelBothWays) {
  auto port = component();
  port->SetOpen(true);
  port->WriteChar('h');
  port->WriteChar('i');
  // Writes leave through the port's own threads, so the test polls until both bytes have arrived.
  ASSERT_TRUE(eventually([&] { return port_.written_count() == 2; }));
  EXPECT_EQ(port_.receive(), bytes({'h', 'i'}));
  port_.send(bytes({'o', 'k'}), platform::CE_FRAME);
  ASSERT_TRUE(eventually([&] { return port->BytesWaiting() == 2; }));
  EXPECT_EQ(port->ReadChar(), 'o');
  EXPECT_EQ(port->ReadChar(), 'k');
  // The framing error sent with the bytes reads back once as 4, and that read clears it, so the
  // next read gives 0.
  EXPECT_EQ(port->ReadLineError(), 4);
  EXPECT_EQ(port->ReadLineError(), 0);
  port->ServicePort();
  port_.send(bytes({1, 2}));
  ASSERT_TRUE(eventually([&] { return port->BytesWaiting() == 2; }));
  // ClearInput drops the two bytes that were counted, which leaves nothing waiting.
  port->ClearInput();
  EXPECT_EQ(port->BytesWaiting(), 0);
}

TEST_F(ComPortTest, LinesAreDrivenUnlessUnderFlowControl) {
  auto port = component();
  // DTR set low while closed is applied at the open, and RTS keeps its default of raised.
  port->SetDTR(false);
  port->SetOpen(true);
  EXPECT_FALSE(port_.dtr());
  EXPECT_TRUE(port_.rts());
  port->SetDTR(true);
  EXPECT_TRUE(port_.dtr());
  // With hwfUseRTS set, the device's handshake drives RTS, so SetRTS(false) is ignored and the
  // property stays true.
  port->SetHWFlowOptions(hwfUseRTS);
  port->SetRTS(false);
  EXPECT_TRUE(port->RTS()) << "the line belongs to flow control";
  EXPECT_EQ(port_.state().fRtsControl, platform::RTS_CONTROL_HANDSHAKE);
  // RS-485 mode clears the hardware flow options and puts RTS under toggle control.
  port->SetRS485Mode(true);
  EXPECT_EQ(port->HWFlowOptions(), 0) << "RS-485 takes RTS from flow control";
  EXPECT_EQ(port_.state().fRtsControl, platform::RTS_CONTROL_TOGGLE) << "and toggles it with the output";
}

TEST_F(ComPortTest, FlowOptionsFillTheBufferLimitsFromTheInputSize) {
  TApdComPort port;
  // Hardware flow sets the marks from the default 4096-byte input size: 4096 × 0.9 = 3686.4 gives
  // 3686, and 4096 × 0.1 = 409.6 gives 410.
  port.SetHWFlowOptions(hwfUseRTS | hwfRequireCTS);
  EXPECT_EQ(port.BufferFull(), 3686);
  EXPECT_EQ(port.BufferResume(), 410);
  TApdComPort software;
  // Software flow uses three quarters and one quarter of 4096, which are 3072 and 1024.
  software.SetSWFlowOptions(swfBoth);
  EXPECT_EQ(software.BufferFull(), 3072);
  EXPECT_EQ(software.BufferResume(), 1024);
  // A resume mark above the full mark is replaced by a tenth of BufferFull, so 3072 × 0.1 = 307.2
  // gives 307.
  software.SetBufferResume(4000);
  EXPECT_EQ(software.BufferResume(), 307) << "10 % of BufferFull";
  software.SetBufferFull(5000);
  EXPECT_EQ(software.BufferFull(), 3072) << "90 % of the value, then set again by the flow options";
  TApdComPort plain;
  // With no flow options set, nothing resets the full mark, so 90 % of 5000, which is 4500, is
  // kept.
  plain.SetBufferFull(5000);
  EXPECT_EQ(plain.BufferFull(), 4500);
}

TEST_F(ComPortTest, TraceAndLogSizesAreCapped) {
  TApdComPort port;
  port.SetTraceSize(5'000'000);
  EXPECT_EQ(port.TraceSize(), 4'000'000u);
  port.SetLogSize(20'000'000);
  EXPECT_EQ(port.LogSize(), 16'000'000u);
  // While closed only on or off is stored, so tlDump becomes tlOff.
  port.SetTracing(tlDump);
  EXPECT_EQ(port.Tracing(), tlOff) << "closed, only on or off is kept";
  port.SetTracing(tlOn);
  EXPECT_EQ(port.Tracing(), tlOn);
}

TEST_F(ComPortTest, ATraceAskedForWhileClosedRunsWhileOpenAndIsWrittenAtClose) {
  test::TempDir dir;
  auto port = component();
  port->SetTraceName(ShortText(dir.file("port.trc")));
  port->SetLogName(ShortText(dir.file("port.log")));
  // With hex off, the trace holds the raw byte after the direction header "Transmit: " and a line
  // break.
  port->SetTraceHex(false);
  // Tracing and logging asked for while closed start at the open, and the close writes them to
  // their files.
  port->SetTracing(tlOn);
  port->SetLogging(tlOn);
  port->SetOpen(true);
  port->WriteChar('A');
  port->SetOpen(false);
  EXPECT_EQ(test::read_file(dir.file("port.trc")), "Transmit: \r\nA");
  EXPECT_NE(test::read_file(dir.file("port.log")).find("Device: COM3"), std::string::npos);
  EXPECT_EQ(port->Tracing(), tlOff);
  port->SetOpen(true);
  port->SetOpen(false);
  // The close also turned tracing off, and the file the first close wrote is still there after a
  // second open and close.
  EXPECT_TRUE(std::filesystem::exists(dir.file("port.trc")));
}

TEST_F(ComPortTest, ChangingTheNumberWhileOpenMovesToTheOtherPort) {
  SimulatedSerialPort& other = bus_.port(4);
  auto port = component();
  port->SetOpen(true);
  port->SetTriggerAvailLevel(5);
  // Changing the number while open closes COM3 and opens COM4, and the component stays open
  // throughout.
  port->SetComNumber(4);
  EXPECT_TRUE(port->Open());
  EXPECT_FALSE(port_.is_open());
  EXPECT_TRUE(other.is_open());
}

TEST_F(ComPortTest, OpenAndCloseAreAnnounced) {
  auto port = component();
  std::vector<std::string> events;
  // Each handler records the OpenState it sees: 2 when the open is announced and 0 once the close
  // has ended.
  port->OnPortOpen = [&](TApdCustomComPort& p) { events.push_back("open " + std::to_string(p.OpenState())); };
  port->OnPortClose = [&](TApdCustomComPort& p) { events.push_back("close " + std::to_string(p.OpenState())); };
  port->SetOpen(true);
  port->SetOpen(false);
  EXPECT_EQ(events, (std::vector<std::string>{"open 2", "close 0"}));
}

// Windows hear of the opening and closing by message, the others through their callback.
TEST_F(ComPortTest, RegisteredPartiesHearTheLastFirstAndOnlyThoseAskingHearOfTheClosing) {
  auto port = component();
  std::vector<std::string> events;
  // Builds a message window that records only the ids in the port notice range, then passes every
  // message on to the default procedure.
  const auto window = [&events](const std::string& name) {
    return std::make_unique<ws::MessageWindow>([&events, name](ws::MessageWindow& w, ws::Message& message) {
      if (message.id >= MsgPortOpened && message.id <= MsgPortClosing) {
        events.push_back(name + " " + std::to_string(message.id));
      }
      return w.default_proc(message);
    });
  };
  const auto callback = [&events](const std::string& name) {
    // Builds a callback that records its name, the notice and the OpenState at that moment. The
    // texts array is indexed by the notice's numeric value.
    return [&events, name](TApdCustomComPort& p, PortNotice notice) {
      const char* texts[] = {"opened", "closing", "closed"};
      events.push_back(name + " " + texts[static_cast<int>(notice)] + " " + std::to_string(p.OpenState()));
    };
  };
  const auto plain = window("plain window");
  const auto asking = window("asking window");
  // The users are registered in this order: plain window, asking callback, asking window, plain
  // callback. The boolean asks for the closing notice, and each user has either a window or a
  // callback.
  port->RegisterUser({plain->handle(), false, {}});
  port->RegisterUser({ws::no_window, true, callback("asking callback")});
  port->RegisterUser({asking->handle(), true, {}});
  port->RegisterUser({ws::no_window, false, callback("plain callback")});
  port->OnPortOpen = [&](TApdCustomComPort&) { events.push_back("OnPortOpen"); };
  port->OnPortClose = [&](TApdCustomComPort&) { events.push_back("OnPortClose"); };
  port->SetOpen(true);
  port->SetOpen(false);
  // Each announcement reaches the users in reverse order of registration and then the component's
  // own handler. The open goes to all four with state 2, the closing notice only to the two that
  // asked with state 1, and the closed notice to all four with state 0.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "plain callback opened 2", "asking window 32264", "asking callback opened 2",
                        "plain window 32264", "OnPortOpen",
                        "asking window 32266", "asking callback closing 1",
                        "plain callback closed 0", "asking window 32265", "asking callback closed 0",
                        "plain window 32265", "OnPortClose"}));

  TApdComPort copy;
  // Assign copies the registered users in registration order, so index 2 is the asking window
  // together with its closing flag.
  copy.Assign(*port);
  ASSERT_EQ(copy.Users().size(), 4u);
  EXPECT_EQ(copy.Users()[2].window, asking->handle());
  EXPECT_TRUE(copy.Users()[2].closing_notice);
}

TEST_F(ComPortTest, TriggerEventsReachTheirHandlers) {
  auto port = component();
  std::vector<std::uint8_t> taken;
  std::vector<ws::MessageId> messages;
  port->SetOnTrigger([&](TApdCustomComPort&, ws::MessageId message, std::uint32_t, std::uint32_t) {
    messages.push_back(message);
  });
  // The avail handler is given the byte count and reads that many bytes, so nothing is waiting
  // once dispatch has finished.
  port->SetOnTriggerAvail([&](TApdCustomComPort& p, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) taken.push_back(p.ReadChar());
  });
  port->SetOpen(true);
  port_.send(bytes({4, 5, 6}));
  ASSERT_TRUE(eventually([&] { return taken.size() == 3; }));
  EXPECT_EQ(taken, bytes({4, 5, 6}));
  EXPECT_EQ(messages.front(), MsgTriggerAvail);
  // Waits for the dispatch thread to leave its handler before taking the final count.
  ASSERT_TRUE(eventually([&] { return !port->Dispatcher()->InDispatchNow(); }));
  EXPECT_EQ(port->BytesWaiting(), 0);
}

// The handler runs while the dispatch thread waits inside the delivery, so
// the clear always lands in the middle of a data dispatch.
TEST_F(ComPortTest, InputClearedInsideADataDispatchIsNeitherCountedNorRead) {
  auto port = component();
  std::vector<std::uint8_t> taken;
  std::vector<std::uint16_t> waiting;
  bool empty_after_clear = false;
  port->SetOnTriggerAvail([&](TApdCustomComPort& p, std::uint32_t) {
    // Only the first call does the work, and later dispatches of the same data return at once.
    if (!taken.empty()) return;
    taken.push_back(p.ReadChar());
    waiting.push_back(p.BytesWaiting());
    // Clearing in the middle of the dispatch drops the three bytes still counted, so the count
    // drops to 0 and the next read raises EBufferIsEmpty.
    p.ClearInput();
    waiting.push_back(p.BytesWaiting());
    try {
      taken.push_back(p.ReadChar());
    } catch (const EBufferIsEmpty&) {
      empty_after_clear = true;
    }
  });
  port->SetOpen(true);
  port_.send(bytes({1, 2, 3, 4}));
  ASSERT_TRUE(eventually([&] { return !taken.empty() && !port->Dispatcher()->InDispatchNow(); }));
  EXPECT_EQ(taken, bytes({1}));
  EXPECT_EQ(waiting, (std::vector<std::uint16_t>{3, 0}));
  EXPECT_TRUE(empty_after_clear);
  EXPECT_EQ(port->BytesWaiting(), 0);

  // A later byte is counted and read as usual, so the clear left the buffer usable.
  port_.send(bytes({5}));
  ASSERT_TRUE(eventually([&] { return port->BytesWaiting() == 1; }));
  EXPECT_EQ(port->ReadChar(), 5) << "the ring gave up exactly the cleared bytes";
}

TEST_F(ComPortTest, AClosingHandlerFinishesTheCloseLaterAndAReopenFollows) {
  // Before the port: its destructor closes it and calls the handler once more.
  int closes = 0;
  auto port = component();
  port->OnPortClose = [&](TApdCustomComPort&) { ++closes; };
  // On the first data dispatch, the handler closes and reopens the port from inside the dispatch,
  // and the closes guard stops later dispatches from doing it again.
  port->SetOnTriggerAvail([&](TApdCustomComPort& p, std::uint32_t) {
    if (closes > 0) return;
    p.SetOpen(false);
    EXPECT_EQ(p.OpenState(), 1) << "the dispatch thread is still waiting for this handler";
    p.SetOpen(true);
  });
  port->SetOpen(true);
  port_.send(bytes({1}));
  // The deferred close runs after the handler returns, and then the queued reopen opens the device
  // a second time.
  ASSERT_TRUE(eventually([&] { return port_.open_count() == 2 && port->OpenState() == 2; }));
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(port->Open());
  EXPECT_TRUE(port_.is_open());
}

TEST_F(ComPortTest, TelephonyModeCannotOpenWithoutATelephonyConnection) {
  auto port = component();
  // tmOn requires a connection made by telephony, so with none the open raises ENotOpenedByTapi
  // and the device is never opened.
  port->SetTapiMode(tmOn);
  EXPECT_THROW(port->SetOpen(true), ENotOpenedByTapi);
  EXPECT_FALSE(port->Open());
  EXPECT_FALSE(port_.is_open());
}

TEST_F(ComPortTest, APortAskedToOpenWhileLoadingOpensWhenLoaded) {
  auto port = component();
  port->SetLoading(true);
  // While loading, SetOpen(true) only records the request: Open reports true, but the device has
  // not been opened.
  port->SetOpen(true);
  EXPECT_TRUE(port->Open());
  EXPECT_EQ(port_.open_count(), 0u);
  // Loaded carries out the recorded open.
  port->Loaded();
  EXPECT_TRUE(port_.is_open());
  EXPECT_EQ(port->OpenState(), 2);

  std::vector<std::string> shown;
  // A failure inside Loaded is not thrown to the caller but handed to the application's exception
  // handler, which records its message here.
  ws::set_exception_handler([&](const std::exception& error) { shown.push_back(error.what()); });
  auto missing = component(9);
  missing->SetLoading(true);
  missing->SetOpen(true);
  missing->Loaded();
  EXPECT_FALSE(missing->Open());
  EXPECT_EQ(shown, (std::vector<std::string>{"ie_BadId - Specified comport doesn't exist"}));
}

TEST_F(ComPortTest, AssignTakesTheSettingsAndEndsClosed) {
  auto source = component(4);
  source->SetBaud(38400);
  source->SetParity(pOdd);
  source->SetTraceName("x.trc");
  TApdComPort copy;
  // Assign copies settings such as the number, baud, parity and trace name, and the copy is left
  // closed.
  copy.Assign(*source);
  EXPECT_EQ(copy.ComNumber(), 4);
  EXPECT_EQ(copy.Baud(), 38400);
  EXPECT_EQ(copy.Parity(), pOdd);
  EXPECT_EQ(copy.TraceName(), "x.trc");
  EXPECT_FALSE(copy.Open());
}

TEST_F(ComPortTest, ManyOpensAndClosesOfTheComponentLeaveNothingBehind) {
  auto port = component();
  for (int cycle = 0; cycle < 200; ++cycle) {
    port->SetOpen(true);
    ASSERT_TRUE(port->Open()) << cycle;
    port->WriteChar(static_cast<std::uint8_t>(cycle));
    // Masking with 0xFF keeps each cycle's value within a byte.
    port_.send(bytes({cycle & 0xFF}));
    port->SetOpen(false);
    ASSERT_FALSE(port_.is_open()) << cycle;
  }
  // After the last close, no dispatcher or notification window remains.
  EXPECT_EQ(port->Dispatcher(), nullptr);
  EXPECT_EQ(port->NotificationWindow(), ws::no_window);
}

}  // namespace
}  // namespace vx::serial
