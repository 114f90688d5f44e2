/*
 * Opens and closes the port, tells the registered parties, and routes the dispatcher's event
 * messages to the trigger handlers. OpenPort checks or asks for a port number, creates the
 * dispatcher, attaches the device, turns its result codes into exceptions, passes the stored
 * settings back in, then creates the notification window. ClosePort dumps trace and log, saves the
 * triggers for the next open and detaches the device. It then ends the close at once, or, from
 * inside a trigger handler, leaves it to the window, which polls on a timer until the workers have
 * stopped. OpenState_ goes 0 to 2 on open and 2 to 1 to 0 on close; an open asked for at 1 waits
 * in ReopenPending_.
 */
#include "foundation/command_exception.h"
#include "interface/serial/ad_except.h"
#include "interface/serial/ad_sel_com.h"
#include "interface/serial/com_port.h"
#include "interface/serial/dispatcher_list.h"
#include "interface/serial/win32_dispatcher.h"
#include "platform/ws/application.h"
#include "platform/ws/messages.h"

namespace vx::serial {
namespace {

// While a close waits for the workers, the window looks again this often.
constexpr std::uintptr_t close_timer_id = 1;
constexpr std::uint32_t close_recheck_ms = 10;
// A refused open arrives as the negated system code, so it is compared with -no_permission.
constexpr auto no_permission = static_cast<std::int32_t>(platform::ERROR_PRIVILEGE_NOT_HELD);

// Counts how deep the calls of a kind are nested, however they are left.
class Depth {
 public:
  explicit Depth(int& depth) : depth_(depth) { ++depth_; }
  ~Depth() { --depth_; }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;

 private:
  int& depth_;
};

// A port that is missing, or that the user may not open, is told in the
// device layer's line: it names the node and what to do about it.
void raise_for_refused_device(const TApdBaseDispatcher& dispatcher, std::int32_t result) {
  const std::string& problem = dispatcher.OpenProblem();
  // -2001 (OpenPort maps -2 and -3 to it) raises EBadId only when the dispatcher gave a problem
  // text; otherwise the code is left to RaiseForCode.
  if (result == -2001 && !problem.empty()) throw EBadId(result, problem);
  if (result == -no_permission) {
    throw EOpenComm(result,
                    problem.empty() ? platform::system_error_text(platform::ERROR_PRIVILEGE_NOT_HELD) : problem);
  }
}

}  // namespace

void TApdCustomComPort::SetOpen(bool value) {
  // While loading, the wish is only stored; Loaded opens the port later.
  if (Loading()) {
    Open_ = value;
    OpenAfterLoad_ = value;
    return;
  }
  // ClosePort is called in any state and returns at once unless the port is open; an open request
  // on an already open port does nothing.
  if (!value) {
    ClosePort();
  } else if (Closing()) {
    // FinishClose opens the port once the pending close has ended.
    ReopenPending_ = true;
  } else if (OpenState_ == 0) {
    OpenPort();
  }
}

void TApdCustomComPort::Loaded() {
  SetLoading(false);
  if (OpenAfterLoad_) Open_ = true;
  if (!Open_) return;
  OpenAfterLoad_ = false;
  // Open_ is cleared before OpenPort, so it is true afterwards only if the open succeeded.
  Open_ = false;
  try {
    OpenPort();
  } catch (const CommandException&) {
    throw;
  } catch (const std::exception& error) {
    Open_ = false;
    ws::handle_exception(error);
  }
}

std::unique_ptr<TApdBaseDispatcher> TApdCustomComPort::CreateDispatcher() {
  return std::make_unique<TApdWin32Dispatcher>(this);
}

std::int32_t TApdCustomComPort::OpenDevice() {
  std::uint32_t line_options = (DTR_ ? LineDtrOn : 0) | (RTS_ ? LineRtsOn : 0);
  if ((HWFlowOptions_ & hwfUseDTR) != 0) line_options |= LineDtrFlow;
  if ((HWFlowOptions_ & hwfUseRTS) != 0) line_options |= LineRtsFlow;
  return Dispatcher_->AttachDevice(ComDeviceName(ComNumber_), static_cast<std::uint32_t>(Baud_), Parity_,
                                   static_cast<std::uint8_t>(DataBits_), static_cast<std::uint8_t>(StopBits_),
                                   InSize_, OutSize_, line_options);
}

void TApdCustomComPort::ValidatePort() {
  // A nonzero number is used as it is; only 0 leads to the prompt or to ENoPortSelected.
  if (ComNumber_ != 0) return;
  if (!PromptForPort_) throw ENoPortSelected(-2011);
  TComSelectForm form;
  if (form.show_modal() != platform::result_ok) throw ENoPortSelected(-2011);
  ComNumber_ = static_cast<std::uint16_t>(form.SelectedComNumber());
}

// Telephony does not exist here: a port in telephony mode never holds a
// telephony connection.
void TApdCustomComPort::OpenPort() {
  // In tmOn mode no number is checked, because the open fails below with ENotOpenedByTapi.
  if (TapiMode_ != tmOn) ValidatePort();
  Dispatcher_ = CreateDispatcher();
  Dispatcher_->SetDeviceName("COM" + std::to_string(ComNumber_));
  try {
    if (TapiMode_ == tmOn) throw ENotOpenedByTapi(-2012);
    std::int32_t result = OpenDevice();
    // Codes are mapped before raise_for_refused_device, so its -2001 check also covers -2 and -3.
    if (result == -5) result = -2008;
    if (result == -2 || result == -3) result = -2001;
    raise_for_refused_device(*Dispatcher_, result);
    // If RaiseForCode returns nonzero without raising, the open is dropped quietly: the dispatcher
    // is freed and OpenState_ stays 0.
    if (RaiseForCode(this, result) != 0) {
      Dispatcher_.reset();
      return;
    }
    // The state is set to open first, since IsOpen gates calls to the dispatcher. The stored
    // settings then go back through their setters with the force-update flag set.
    OpenState_ = 2;
    UpdateEventDelivery();
    Forced([this] {
      SetTracing(Tracing_);
      SetLogging(Logging_);
      SetHWFlowOptions(HWFlowOptions_);
      SetSWFlowOptions(SWFlowOptions_);
      SetXOnChar(XOnChar_);
      SetXOffChar(XOffChar_);
      SetTriggerAvailLevel(TriggerAvailLevel_);
      SetDTR(DTR_);
      SetRTS(RTS_);
      SetUseEventWord(UseEventWord_);
      SetRS485Mode(RS485Mode_);
      SetThreadBoost(ThreadBoost_);
    });
    Open_ = true;
    ComWindow(true);
    // RestoreTriggers_ is set by ClosePort, so the triggers saved at the last close come back on
    // reopen; a first open imports none.
    if (RestoreTriggers_) {
      RestoreTriggers_ = false;
      Dispatcher_->ImportTriggers(SavedTriggers_);
    }
    PortOpened();
  } catch (...) {
    if (Window_) ComWindow(false);
    Open_ = false;
    OpenState_ = 0;
    Dispatcher_.reset();
    throw;
  }
}

// Inside one of this component's trigger handlers the dispatch thread waits
// for the handler: the close is finished later by the window. Anywhere else
// it is finished at once, the dispatcher joining its workers.
void TApdCustomComPort::ClosePort() {
  if (!IsOpen()) return;
  SetTracing(tlDump);
  SetLogging(tlDump);
  // The closing state is set before the parties are told, so I/O they do from their notices leaves
  // the dispatcher alone (ReadChar gives 0).
  OpenState_ = 1;
  PortClosing();
  Dispatcher_->ExportTriggers(SavedTriggers_);
  RestoreTriggers_ = true;
  Dispatcher_->DetachDevice();
  // The close is deferred only when the dispatcher reports a requested close while a trigger
  // handler of this component is running. The list index goes in the high word: index 3 becomes
  // lParam 0x30000.
  if (Dispatcher_->CloseIsRequested() && TriggerHandlerDepth_ > 0) {
    const auto index = static_cast<std::uint32_t>(Dispatcher_->GetListIndex());
    ws::post_message(Window_->handle(), MsgPortClosing, 0, static_cast<ws::LParam>(index << 16));
    PumpOneMessage();
  } else {
    EndClose();
  }
  // PortClosed runs in both branches, so the parties hear "closed" even while OpenState_ is still
  // 1 and the timer is releasing the dispatcher.
  PortClosed();
}

void TApdCustomComPort::EndClose() {
  // The window goes first, while Dispatcher_ still exists, so its receiver can be removed from the
  // dispatcher; this also stops the recheck timer.
  ComWindow(false);
  Dispatcher_.reset();
  OpenState_ = 0;
  Open_ = false;
}

void TApdCustomComPort::FinishClose() {
  // A timer tick after the close has ended, or after a new open has begun, does nothing.
  if (!Dispatcher_ || !Closing()) return;
  if (Dispatcher_->RunningWorkerCount() > 0) {
    // The timer fires again and ComWindowProc calls FinishClose again until no worker is left.
    ws::set_timer(Window_->handle(), close_timer_id, close_recheck_ms);
    return;
  }
  EndClose();
  // A SetOpen(true) made during the close is carried out only now that the old dispatcher is gone.
  if (ReopenPending_) {
    ReopenPending_ = false;
    OpenPort();
  }
}

void TApdCustomComPort::NotifyUsers(ws::MessageId message, PortNotice notice, bool all) {
  for (auto user = Users_.rbegin(); user != Users_.rend(); ++user) {
    if (!all && !user->closing_notice) continue;
    // A party with a window gets a message sent to it, and its callback is not called.
    if (user->window != ws::no_window) {
      ws::send_message(user->window, message);
    } else if (user->callback) {
      user->callback(*this, notice);
    }
  }
}

void TApdCustomComPort::PortOpened() {
  NotifyUsers(MsgPortOpened, PortNotice::opened, true);
  if (OnPortOpen) OnPortOpen(*this);
}

void TApdCustomComPort::PortClosed() {
  NotifyUsers(MsgPortClosed, PortNotice::closed, true);
  if (OnPortClose) OnPortClose(*this);
}

void TApdCustomComPort::PortClosing() { NotifyUsers(MsgPortClosing, PortNotice::closing, false); }

// A window let go from inside its own procedure is kept until that has returned.
void TApdCustomComPort::ComWindow(bool create) {
  // Windows kept from an earlier release are freed only when no window procedure of this component
  // is running.
  if (WindowProcDepth_ == 0) RetiredWindows_.clear();
  if (create) {
    Window_ = std::make_unique<ws::MessageWindow>(
        [this](ws::MessageWindow& window, ws::Message& message) { return ComWindowProc(window, message); });
    Dispatcher_->AddWindowReceiver(Window_->handle());
    return;
  }
  if (!Window_) return;
  if (Dispatcher_) Dispatcher_->RemoveWindowReceiver(Window_->handle());
  ws::kill_window_timers(Window_->handle());
  if (WindowProcDepth_ > 0) {
    RetiredWindows_.push_back(std::move(Window_));
  } else {
    Window_.reset();
  }
}

void TApdCustomComPort::UpdateEventDelivery() {
  if (!IsOpen()) return;
  const bool assigned = OnTrigger_ || OnTriggerAvail_ || OnTriggerData_ || OnTriggerStatus_ || OnTriggerTimer_ ||
                        OnTriggerLineError_ || OnTriggerModemStatus_ || OnTriggerOutbuffFree_ ||
                        OnTriggerOutbuffUsed_ || OnTriggerOutSent_;
  Dispatcher_->SetEventDelivery(assigned ? 1 : 2);
}

ws::LResult TApdCustomComPort::ComWindowProc(ws::MessageWindow& window, ws::Message& message) {
  // Messages reaching a retired window get only default handling.
  if (&window != Window_.get()) return window.default_proc(message);
  const bool trigger_message = message.id >= MsgTriggerAvail && message.id <= MsgTriggerStatus;
  const bool close_timer = message.id == ws::msg::timer && message.wparam == close_timer_id;
  if (!trigger_message && message.id != MsgPortClosing && !close_timer) return window.default_proc(message);
  const Depth in_window_proc(WindowProcDepth_);
  try {
    TApdCustomComPort* port = this;
    // For trigger and closing messages, the high word of lParam is a dispatcher list index, and
    // the port is that dispatcher's owner, which may be another component. Timer ticks always
    // belong to this one.
    if (!close_timer) {
      const auto index = ws::high_word(static_cast<std::uintptr_t>(message.lparam));
      const TApdBaseDispatcher* dispatcher = dispatcher_at(index);
      port = dispatcher != nullptr ? dynamic_cast<TApdCustomComPort*>(dispatcher->Owner()) : nullptr;
    }
    // An unknown index, or an owner that is not a port, consumes the message.
    if (port == nullptr) return 0;
    if (!trigger_message) {
      port->FinishClose();
      return 0;
    }
    const Depth in_handler(port->TriggerHandlerDepth_);
    const auto trigger = static_cast<std::uint32_t>(message.wparam);
    // For an avail trigger, data repeats wParam; otherwise it is the low word of lParam, e.g.
    // lParam 0x00030007 gives index 3 and data 7.
    const std::uint32_t data =
        message.id == MsgTriggerAvail ? trigger : ws::low_word(static_cast<std::uintptr_t>(message.lparam));
    // The general handler runs before the specific one; any trigger message other than avail, data
    // or timer goes to the status handler.
    port->TriggerEventHandler(message.id, trigger, data);
    switch (message.id) {
      case MsgTriggerAvail: port->TriggerAvailHandler(trigger); break;
      case MsgTriggerData: port->TriggerDataHandler(trigger); break;
      case MsgTriggerTimer: port->TriggerTimerHandler(trigger); break;
      default: port->TriggerStatusHandler(trigger); break;
    }
  } catch (const CommandException&) {
    throw;
  } catch (const std::exception& error) {
    // Other exceptions are reported, and the message counts as handled.
    ws::handle_exception(error);
  }
  return 0;
}

void TApdCustomComPort::TriggerEventHandler(ws::MessageId message, std::uint32_t trigger, std::uint32_t data) {
  if (OnTrigger_) OnTrigger_(*this, message, trigger, data);
}

void TApdCustomComPort::TriggerAvailHandler(std::uint32_t count) {
  if (OnTriggerAvail_) OnTriggerAvail_(*this, count);
}

void TApdCustomComPort::TriggerDataHandler(std::uint32_t trigger) {
  if (OnTriggerData_) OnTriggerData_(*this, trigger);
}

void TApdCustomComPort::TriggerTimerHandler(std::uint32_t trigger) {
  if (OnTriggerTimer_) OnTriggerTimer_(*this, trigger);
}

// A status trigger's handle carries its kind, which picks the event.
void TApdCustomComPort::TriggerStatusHandler(std::uint32_t trigger) {
  if (OnTriggerStatus_) OnTriggerStatus_(*this, trigger);
  switch (TApdBaseDispatcher::StatusTriggerKind(trigger)) {
    case stModem: TriggerModemStatusHandler(); break;
    case stLine: {
      // The error is read before the break flag, and reading the error clears it; both give 0 or
      // false once the port is no longer open.
      const std::uint16_t error = ReadLineError();
      TriggerLineErrorHandler(error, ReadLineBreak());
      break;
    }
    case stOutBuffFree: TriggerOutbuffFreeHandler(); break;
    case stOutBuffUsed: TriggerOutbuffUsedHandler(); break;
    case stOutSent: TriggerOutSentHandler(); break;
    default: break;
  }
}

void TApdCustomComPort::TriggerLineErrorHandler(std::uint16_t error, bool line_break) {
  if (OnTriggerLineError_) OnTriggerLineError_(*this, error, line_break);
}

void TApdCustomComPort::TriggerModemStatusHandler() {
  if (OnTriggerModemStatus_) OnTriggerModemStatus_(*this);
}

void TApdCustomComPort::TriggerOutbuffFreeHandler() {
  if (OnTriggerOutbuffFree_) OnTriggerOutbuffFree_(*this);
}

void TApdCustomComPort::TriggerOutbuffUsedHandler() {
  if (OnTriggerOutbuffUsed_) OnTriggerOutbuffUsed_(*this);
}

void TApdCustomComPort::TriggerOutSentHandler() {
  if (OnTriggerOutSent_) OnTriggerOutSent_(*this);
}

}  // namespace vx::serial
