/* An Enchant provider "floor" for bench/spelling: it tells words apart as the quillmark
 * provider does (Russian letters; inside a word the hyphen, the soft hyphen and the combining
 * marks) and answers every check at once, "correct". enchant-2 over a text through it costs
 * what enchant-2 itself spends on every word, whichever provider answers: the least any
 * provider's run can take. Built by bench/spelling; it is no part of what is installed. */
#include <enchant-provider.h>
#include <glib.h>
#include <string.h>

static int is_russian_letter(gunichar c) { return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451; }

static int is_word_character(EnchantDict *me, uint32_t c, size_t place) {
	(void)me;
	if (is_russian_letter(c)) return 1;
	if (place == 0) return 0;
	if (c >= 0x0300 && c <= 0x036F) return 1;
	return place == 1 && (c == '-' || c == 0x00AD);
}

static int check(EnchantDict *me, const char *const word, size_t length) {
	(void)me; (void)word; (void)length;
	return 0;
}

static char **suggest(EnchantDict *me, const char *const word, size_t length, size_t *count) {
	(void)me; (void)word; (void)length;
	*count = 0;
	return NULL;
}

static const char *extra_word_characters(EnchantDict *me) { (void)me; return "\302\255-"; }

static EnchantDict *request_dict(EnchantProvider *me, const char *const tag) {
	(void)me;
	if (strcmp(tag, "ru_RU") != 0) return NULL;
	EnchantDict *dict = g_new0(EnchantDict, 1);
	dict->check = check;
	dict->suggest = suggest;
	dict->is_word_character = is_word_character;
	dict->get_extra_word_characters = extra_word_characters;
	return dict;
}

static void dispose_dict(EnchantProvider *me, EnchantDict *dict) { (void)me; g_free(dict); }
static int dictionary_exists(EnchantProvider *me, const char *const tag) { (void)me; return strcmp(tag, "ru_RU") == 0; }
static const char *identify(EnchantProvider *me) { (void)me; return "floor"; }
static const char *describe(EnchantProvider *me) { (void)me; return "Every word correct, at once"; }
static void dispose(EnchantProvider *me) { g_free(me); }

static char **list_dicts(EnchantProvider *me, size_t *count) {
	(void)me;
	char **tags = g_new0(char *, 2);
	tags[0] = g_strdup("ru_RU");
	*count = 1;
	return tags;
}

EnchantProvider *init_enchant_provider(void);

EnchantProvider *init_enchant_provider(void) {
	EnchantProvider *provider = g_new0(EnchantProvider, 1);
	provider->dispose = dispose;
	provider->request_dict = request_dict;
	provider->dispose_dict = dispose_dict;
	provider->dictionary_exists = dictionary_exists;
	provider->identify = identify;
	provider->describe = describe;
	provider->list_dicts = list_dicts;
	return provider;
}
