import { useChatStore } from '../../conversations/store/useChatStore';
import { linkChatStore } from './chatStoreLink';

/** The page's chat store as the frame uses it (loading, appearance, the active agent). */
export const chatStore = linkChatStore(useChatStore);
