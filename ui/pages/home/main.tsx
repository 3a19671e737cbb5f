import { StartupGate } from '../../foundation/frame/StartupGate';
import { chatStore } from '../../foundation/frame/chatStore';
import { serviceGateDeps } from '../../foundation/frame/gateWiring';
import { mountPage } from '../../foundation/frame/PageFrame';
import { benchProbeWanted } from '../../foundation/bench/benchMark';

const gateDeps = serviceGateDeps(chatStore);
mountPage(<StartupGate deps={gateDeps} setActiveAgent={chatStore.setActiveAgent} />);

if (benchProbeWanted()) void import('../../foundation/bench/probe');
