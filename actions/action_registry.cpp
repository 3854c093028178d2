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

const OxActionCreatorEntry kCreators[] = {
    {"KillProcess", &Create<COxActionKillProcess>},
    {"StartProcess", &Create<COxActionStartProcess>},
    {"File", &Create<COxActionFile>},
    {"DelFile", &Create<COxActionDeleteFile>},
    {"DelDir", &Create<COxActionDeleteDir>},
    {"CreateShortcut", &Create<COxActionCreateShortcut>},
    {"AddRegister", &Create<COxActionAddRegister>},
    {"RunRegFile", &Create<COxActionRunRegFile>},
    {"DelRegister", &Create<COxActionDelRegister>},
    {"AddTrustedSite", &Create<COxActionAddTrustedSite>},
    {"DelTrustedSite", &Create<COxActionDelTrustedSite>},
    {"RegCertFile", &Create<COxActionRegCertFile>},
    {"UnRegCert", &Create<COxActionUnRegCert>},
    {"SetAppTaskScheduler", &Create<COxActionSetAppTaskScheduler>},
    {nullptr, nullptr},
};

}  // namespace

const OxActionCreatorEntry* OxBuiltinActionCreators() { return kCreators; }
