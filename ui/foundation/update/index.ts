export * from './rules';
export * from './flow';
export * from './bannerKeys';
export { updateFlow, useUpdateFlow, type UpdateFlowHandle } from './useUpdateFlow';
