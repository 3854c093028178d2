#include "actions/action_registry.h"

#include <new>

#include "actions/action_add_register.h"
#include "actions/action_add_trusted_site.h"
#include "actions/action_create_shortcut.h"
#include "actions/action_del_register.h"
#include "actions/action_del_trusted_site.h"
#include "actions/action_delete_dir.h"
#include "actions/action_delete_file.h"
#include "actions/action_file.h"
#include "actions/action_kill_process.h"
#include "actions/action_reg_cert_file.h"
#include "actions/action_run_reg_file.h"
#include "actions/action_set_app_task_scheduler.h"
#include "actions/action_start_process.h"
#include "actions/action_unreg_cert.h"

namespace {

template <typename Action>
IOxAction* Create() {
  return new (std::nothrow) Action();
}

// The entry of an action class: its kind names it and says what its failure does.
template <typename Action>
constexpr OxActionCreatorEntry Entry() {
  return {Action::kKind.elementName, &Create<Action>, Action::kKind.failure};
}

const OxActionCreatorEntry kCreators[] = {
    Entry<COxActionKillProcess>(),    Entry<COxActionStartProcess>(),        Entry<COxActionFile>(),
    Entry<COxActionDeleteFile>(),     Entry<COxActionDeleteDir>(),           Entry<COxActionCreateShortcut>(),
    Entry<COxActionAddRegister>(),    Entry<COxActionRunRegFile>(),          Entry<COxActionDelRegister>(),
    Entry<COxActionAddTrustedSite>(), Entry<COxActionDelTrustedSite>(),      Entry<COxActionRegCertFile>(),
    Entry<COxActionUnRegCert>(),      Entry<COxActionSetAppTaskScheduler>(), {nullptr, nullptr},
};

}  // namespace

const OxActionCreatorEntry* OxBuiltinActionCreators() { return kCreators; }
