export { APP_URL, BASE, BUILD_TARGET, DESKTOP_API_BASE, WS_BASE, resolveApiBase, type ApiBase, type BuildTarget } from './config';
export { ApiError, GatewayInterruptError, errorText, isNotFoundError, roomAddressSlug } from './errors';
export {
  interceptGatewayResponse,
  loginUrl,
  logOutOfCloud,
  redirectToLogin,
  useGatewayStore,
  type GatewayPhase,
  type GatewayState,
  type GatewayStore,
  type LogOutOptions,
} from './gateway';
export { fetchJson, fetchJsonOrNull, fetchStatusBody, fetchText, responseError, type RequestOptions, type StatusBody } from './http';
export { authHeaders, holdServiceToken, readServiceToken, withWsToken } from './token';
export { backendHealth, backendIsLocal, openInEditor, restartBackend, setTaskbarAttention } from './commands';
