#pragma once
// The library's five trace areas, each with one trace object for block
// traces (category 3) and one for single traces (category 2):
//   "conf.policy"              policy model, local operations, policy array,
//                              SOAP arguments, authorization, audit log
//   "conf.message"             remote side: transport, forwarders, handlers,
//                              configuration server
//   "conf.config"              configuration settings
//   "conf.cluster"             cluster components
//   "conf.cluster.clioutputs"  output of the commands the cluster runs
// All ten objects are built when the library is loaded, in this order, the
// block-trace object of an area first.
//
// Levels are bit sets (1 information, 2 warning, 4 error, 8 and 16 detail);
// block traces use 9, details 25, warnings 2/10/18/26, errors 4/12/20/28.

#include <QxMub/TraceObj_t.h>

namespace QxConf {

QxMubTrc::TraceObj_t& GetPolicyBlockTrace();
QxMubTrc::TraceObj_t& GetPolicyTrace();
QxMubTrc::TraceObj_t& GetMessageBlockTrace();
QxMubTrc::TraceObj_t& GetMessageTrace();
QxMubTrc::TraceObj_t& GetConfigBlockTrace();
QxMubTrc::TraceObj_t& GetConfigTrace();
QxMubTrc::TraceObj_t& GetClusterBlockTrace();
QxMubTrc::TraceObj_t& GetClusterTrace();
QxMubTrc::TraceObj_t& GetCliOutputsBlockTrace();
QxMubTrc::TraceObj_t& GetCliOutputsTrace();

// True when every bit of level is set in the object's current mask.
bool IsTraceLevelOn(const QxMubTrc::TraceObj_t& trace, unsigned level);

}  // namespace QxConf
